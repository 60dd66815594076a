#pragma once
// The datagrams of reliable UDP. Each is a packet (core/packet.h) read from
// its end: kind (always 0), flags, the connection id, then by flags
//   SYN (1)              the address the sender sent to
//   SYN+ACK (3)          the address the SYN came from ("outer address")
//   SYN+RST (5), RST (4) nothing
//   data (0)             the sequence number (-1: no data), the ACK list,
//                        the NACK list, and the rest of the bytes as payload
// A list is a count followed by that many ranges; a range pops as its last
// number, then its first. Writers push the same fields in reverse order.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirn {

// An IPv4 address and port in host byte order.
struct udp_address {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    friend bool operator==(const udp_address&, const udp_address&) = default;
    friend auto operator<=>(const udp_address&, const udp_address&) = default;
};

// "10.1.2.3:7615".
std::string udp_address_text(const udp_address& a);

// An inclusive range of sequence numbers.
struct seq_range {
    std::int64_t first = 0;
    std::int64_t last = 0;
    friend bool operator==(const seq_range&, const seq_range&) = default;
};

namespace rudp_flags {
inline constexpr int syn = 1;
inline constexpr int ack = 2;
inline constexpr int rst = 4;
}  // namespace rudp_flags

// No datagram is ever larger: it stays below the path MTU of every usual
// path (IPv4 with tunnels and options), so it is never fragmented.
inline constexpr std::size_t max_datagram_size = 1200;
// The payload of one datagram at most. The ACK and NACK lists take the rest
// of max_datagram_size: each range at most 18 bytes, the rest of the head at
// most 36 bytes; so a full data datagram carries 4 ranges per list, an
// ACK-only one 32.
inline constexpr std::size_t max_payload_size = 1000;
inline constexpr std::size_t max_range_size = 18;
inline constexpr std::size_t max_head_size = 36;
// How many ranges each list of a datagram with `payload_size` bytes of
// payload may carry.
constexpr std::size_t ranges_that_fit(std::size_t payload_size) {
    const std::size_t room = max_datagram_size - max_head_size - std::min(payload_size, max_payload_size);
    return room / (2 * max_range_size);
}

struct rudp_datagram {
    int kind = 0;
    int flags = 0;
    std::uint64_t id = 0;
    udp_address address;           // SYN: target; SYN+ACK: outer address
    std::int64_t sequence = -1;    // data only; -1 carries no payload
    std::vector<seq_range> acks;   // data only
    std::vector<seq_range> nacks;  // data only
    std::string payload;           // data only
};

// The bytes of `d` for its flags. Lists longer than ranges_that_fit allows
// for its payload are cut to their first ranges, so no datagram is longer
// than max_datagram_size (with at most max_payload_size bytes of payload).
std::string encode_datagram(const rudp_datagram& d);
// The bytes of a data datagram (flags 0) of connection `id`, built straight
// from its parts: the payload is copied once, into room reserved for all.
std::string encode_data_datagram(std::uint64_t id, std::int64_t sequence,
                                 const std::vector<seq_range>& acks,
                                 const std::vector<seq_range>& nacks, std::string_view payload);

// Reads `bytes`; nothing when they do not form a datagram of a known kind:
// a field that does not pop, a range whose last number is below its first or
// below -1, a negative sequence number other than -1 with a payload, a list
// longer than the datagram could hold, or bytes left over in a control
// datagram. Never throws for any input.
std::optional<rudp_datagram> decode_datagram(std::string_view bytes);

}  // namespace mirn
