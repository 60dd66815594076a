#pragma once
// connect_method: one entry of the transport-selection list, and its packed
// form, in which the caller remembers the last method that worked.
//
// The packed form is a packet (core/packet.h) of, in push order, the name,
// the hosts, the addresses (each its 32-bit number, then its port), the
// values and the ports; each list is its elements in order, then their
// count as a uint32_t. The priority is not packed. Two methods are the same
// when their packed forms are byte-equal.

#include <cstdint>
#include <string>
#include <vector>

#include "transports/ip_endpoint.h"

struct connect_method {
    // "direct", "https-direct", "rudp", "wininet-http", "wininet-https",
    // "httpt-direct", "httpt-proxy", "https", "httpt-https" or "cut".
    std::string name;
    std::vector<std::string> hosts;
    std::vector<ip_endpoint> addresses;
    std::vector<std::uint32_t> values;
    std::vector<std::uint16_t> ports;
    std::int32_t priority = 0;  // higher goes first

    std::string pack() const;
    // The method of a packed form, with priority 0. Throws
    // mirn::packet_parse_e or mirn::packet_number_too_big_e when `packed`
    // is not exactly one packed method.
    static connect_method unpack(const std::string& packed);

    friend bool operator==(const connect_method&, const connect_method&) = default;
};
