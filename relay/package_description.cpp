/*
 * Parses the key=value head of a package, up to its first zero byte, into a string map of trimmed
 * keys and values.
 */
#include "relay/package_description.h"

#include <stdexcept>
#include <string>

#include "core/text.h"

namespace relay {
namespace {

constexpr std::string_view blanks = " \t\r\n";

std::string trimmed(std::string_view text) { return xstd::trim(blanks, text); }

}  // namespace

std::optional<mirn::string_map> parse_package_description(std::string_view file_head) {
    const std::size_t end = file_head.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view rest = file_head.substr(0, end);
    mirn::string_map description;
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t line_end = rest.find('\n');
        const std::string_view line = rest.substr(0, line_end);
        rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);
        if (trimmed(line).empty()) continue;
        const std::size_t equals = line.find('=');
        const std::string key =
            equals == std::string_view::npos ? std::string() : trimmed(line.substr(0, equals));
        if (key.empty()) {
            throw std::invalid_argument("description line " + std::to_string(number) +
                                        " is not key=value");
        }
        // Only the first '=' splits the line, so "k = a=b" gives k the value "a=b". A repeated key
        // overwrites the earlier value.
        description[key] = trimmed(line.substr(equals + 1));
    }
    return description;
}

}  // namespace relay
