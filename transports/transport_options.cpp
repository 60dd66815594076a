/*
 * Reads values out of a transport_options map: flags by the presence of their key, text as "" when
 * absent, and numbers through leading_port_number.
 */
#include "transports/transport_options.h"

#include <cctype>

namespace mirn {

bool option_flag(const transport_options& options, const std::string& key) {
    return options.contains(key);
}

std::string option_text(const transport_options& options, const std::string& key) {
    const auto found = options.find(key);
    return found == options.end() ? std::string() : found->second;
}

std::uint16_t option_number(const transport_options& options, const std::string& key) {
    return leading_port_number(option_text(options, key));
}

// Skips leading blanks and one '+', then reads digits up to the first non-digit: " 80/x" gives 80,
// "+443" gives 443, "65536" gives 0, and "-1" or "" give 0.
std::uint16_t leading_port_number(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at < text.size() && text[at] == '+') ++at;
    std::uint32_t value = 0;
    bool any_digit = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
        // Checked after each digit, so value stays at most 655359 and a long run of digits cannot
        // overflow.
        if (value > 0xFFFF) return 0;
        any_digit = true;
    }
    return any_digit ? static_cast<std::uint16_t>(value) : 0;
}

}  // namespace mirn
