/*
 * Splits bundle paths into components at either kind of separator, and checks single names. Both
 * use one shared test, which refuses components that are empty, "." or ".." or that hold a zero
 * byte. Any refused path or name throws package_error with the whole input in the text.
 */
#include "plugins/package/bundle_names.h"

#include "core/log_text.h"
#include "plugins/package/package_error.h"

namespace qor {
namespace {

// Both backslash and slash separate components.
constexpr std::string_view separators = "\\/";

// Why `component` cannot be part of a path, or "" when it can.
std::string component_fault(std::string_view component) {
    if (component.empty()) return "an empty component";
    if (component == "." || component == "..") return "the component \"" + std::string(component) + "\"";
    if (component.find('\0') != std::string_view::npos) return "a zero byte";
    return "";
}

}  // namespace

std::vector<std::string> bundle_path_components(std::string_view path) {
    std::vector<std::string> components;
    std::string_view rest = path;
    while (true) {
        // With no separator left, end is npos and substr takes the rest as the last component.
        // Example: "a\\b/c" gives a, b, c, while "a/" and "/a" throw because of their empty
        // component.
        const std::size_t end = rest.find_first_of(separators);
        const std::string_view component = rest.substr(0, end);
        const std::string fault = component_fault(component);
        if (!fault.empty()) {
            throw package_error("the bundle path \"" + mirn::loggable(path) + "\" has " +
                                fault);
        }
        components.emplace_back(component);
        if (end == std::string_view::npos) return components;
        rest = rest.substr(end + 1);
    }
}

void check_plain_name(std::string_view name, std::string_view what) {
    std::string fault = component_fault(name);
    // The separator is checked only when no other fault was found, so the message names just one
    // fault.
    if (fault.empty() && name.find_first_of(separators) != std::string_view::npos) {
        fault = "a path separator";
    }
    if (!fault.empty()) {
        throw package_error(std::string(what) + " \"" + mirn::loggable(name) + "\" has " +
                            fault);
    }
}

}  // namespace qor
