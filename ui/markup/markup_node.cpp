/*
 * Linear lookups over the ordered attribute list; attribute_or moves out either the found value or
 * the fallback rather than copying it again.
 */
#include "ui/markup/markup_node.h"

namespace qor::ui {

std::optional<std::string> markup_node::attribute(std::string_view attribute) const {
    for (const auto& [name, value] : attributes) {
        if (name == attribute) return value;
    }
    return std::nullopt;
}

std::string markup_node::attribute_or(std::string_view attribute, std::string fallback) const {
    std::optional<std::string> value = this->attribute(attribute);
    return value ? std::move(*value) : std::move(fallback);
}

}  // namespace qor::ui
