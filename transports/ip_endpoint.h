#pragma once
// ip_endpoint: an IPv4 address in host byte order with a port; an address of
// 0 means none. Printed as "10.1.2.3:7615".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ip_endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    bool known() const { return address != 0; }
    std::string text() const;
    friend bool operator==(const ip_endpoint&, const ip_endpoint&) = default;
};

namespace mirn {

// "10.1.2.3": the address with its most significant byte first.
std::string dotted_quad(std::uint32_t address);
// The address of a dotted quad: exactly four decimal numbers of 0 to 255
// joined by "."; anything else (a host name, a fifth part, a number above
// 255, blanks) gives nothing.
std::optional<std::uint32_t> parse_dotted_quad(std::string_view text);

}  // namespace mirn
