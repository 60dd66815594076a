#pragma once
// One element of the dialog markup: its name, its text, its attributes in
// the order written (a name may occur twice: lookups take the first) and its
// child elements in order.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::ui {

struct markup_node {
    std::string name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<markup_node> children;

    // The first value of attribute `attribute`, if it is there.
    std::optional<std::string> attribute(std::string_view attribute) const;
    // The first value, or `fallback` when the attribute is missing.
    std::string attribute_or(std::string_view attribute, std::string fallback) const;
};

}  // namespace qor::ui
