/*
 * Converts an IPv4 address between its 32-bit host-order form and dotted text, most significant
 * byte first.
 */
#include "transports/ip_endpoint.h"

#include <cctype>

std::string ip_endpoint::text() const {
    return mirn::dotted_quad(address) + ":" + std::to_string(port);
}

namespace mirn {

std::string dotted_quad(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::uint32_t> parse_dotted_quad(std::string_view text) {
    std::uint32_t address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        std::uint32_t value = 0;
        // At most four digits per part, so the value cannot overflow. Leading zeros are read as
        // decimal, so "010" gives 10. "01234" stops after four digits and fails at the missing
        // dot.
        while (at < text.size() && at - start < 4 &&
               std::isdigit(static_cast<unsigned char>(text[at]))) {
            value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
            ++at;
        }
        if (at == start || value > 255) return std::nullopt;
        address = (address << 8) | value;
    }
    if (at != text.size()) return std::nullopt;
    return address;
}

}  // namespace mirn
