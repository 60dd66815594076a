/*
 * Builds datagrams back to front, so a reader popping from the end meets kind, flags and id first.
 * A data datagram puts its payload in front, so whatever is left unread after the head and lists
 * is the payload. Decoding checks each field and turns any failed read into an empty result.
 */
#include "rpt/rudp_datagram.h"

#include <algorithm>

#include "core/packet.h"

namespace mirn {
namespace {

void push_list(packet& p, const std::vector<seq_range>& ranges, std::size_t limit) {
    // Longer lists keep only their first ranges; the count goes last so the reader pops it before
    // the ranges.
    const std::size_t count = std::min(ranges.size(), limit);
    for (std::size_t i = 0; i < count; ++i) {
        push(p, ranges[i].first);
        push(p, ranges[i].last);
    }
    push(p, static_cast<std::uint32_t>(count));
}

bool read_list(packet_reader& reader, std::vector<seq_range>& ranges) {
    const auto count = reader.pop<std::uint32_t>();
    // A range takes at least two bytes: a larger count cannot be met.
    if (count > reader.unread() / 2) return false;
    ranges.resize(count);
    // Ranges were pushed first to last, so they pop in reverse; filling from the end restores
    // their order.
    for (std::uint32_t i = count; i-- > 0;) {
        seq_range& r = ranges[i];
        r.last = reader.pop<std::int64_t>();
        r.first = reader.pop<std::int64_t>();
        if (r.first < 0 || r.last < r.first) return false;
    }
    return true;
}

void push_address(packet& p, const udp_address& a) {
    push(p, a.address);
    push(p, a.port);
}

udp_address read_address(packet_reader& reader) {
    udp_address a;
    // The port pops before the address, the reverse of push_address.
    a.port = reader.pop<std::uint16_t>();
    a.address = reader.pop<std::uint32_t>();
    return a;
}

// Appends the fields of a data datagram up to its sequence number.
void append_data(packet& p, std::int64_t sequence, const std::vector<seq_range>& acks,
                 const std::vector<seq_range>& nacks, std::string_view payload) {
    // With a full 1000-byte payload this gives (1200 - 36 - 1000) / 36 = 4 ranges per list; with
    // no payload, 32.
    const std::size_t limit = ranges_that_fit(payload.size());
    p.reserve(payload.size() + max_head_size +
              (std::min(acks.size(), limit) + std::min(nacks.size(), limit)) * max_range_size);
    p.append(payload);
    push_list(p, nacks, limit);
    push_list(p, acks, limit);
    push(p, sequence);
}

}  // namespace

std::string udp_address_text(const udp_address& a) {
    return std::to_string(a.address >> 24) + "." + std::to_string((a.address >> 16) & 0xFF) + "." +
           std::to_string((a.address >> 8) & 0xFF) + "." + std::to_string(a.address & 0xFF) + ":" +
           std::to_string(a.port);
}

std::string encode_data_datagram(std::uint64_t id, std::int64_t sequence,
                                 const std::vector<seq_range>& acks,
                                 const std::vector<seq_range>& nacks, std::string_view payload) {
    packet p;
    append_data(p, sequence, acks, nacks, payload);
    push(p, id);
    push(p, 0);  // flags
    push(p, 0);  // kind
    return p;
}

std::string encode_datagram(const rudp_datagram& d) {
    packet p;
    if (d.flags == 0) {
        append_data(p, d.sequence, d.acks, d.nacks, d.payload);
    } else if ((d.flags & rudp_flags::rst) == 0 && (d.flags & rudp_flags::syn) != 0) {
        push_address(p, d.address);
    }
    push(p, d.id);
    push(p, d.flags);
    push(p, d.kind);
    return p;
}

std::optional<rudp_datagram> decode_datagram(std::string_view bytes) {
    try {
        packet_reader reader(bytes);
        rudp_datagram d;
        d.kind = reader.pop<std::int32_t>();
        if (d.kind != 0) return std::nullopt;
        d.flags = reader.pop<std::int32_t>();
        d.id = reader.pop<std::uint64_t>();
        switch (d.flags) {
            case 0:
                d.sequence = reader.pop<std::int64_t>();
                if (d.sequence < -1) return std::nullopt;
                if (!read_list(reader, d.acks) || !read_list(reader, d.nacks)) return std::nullopt;
                // The reader works from the end, so the bytes not yet popped are the leading ones,
                // and they are the payload.
                d.payload.assign(bytes.substr(0, reader.unread()));
                if (d.sequence < 0 && !d.payload.empty()) return std::nullopt;
                return d;
            case rudp_flags::syn:
            case rudp_flags::syn | rudp_flags::ack:
                d.address = read_address(reader);
                break;
            case rudp_flags::rst:
            case rudp_flags::syn | rudp_flags::rst:
                break;
            default:
                // Other flags: the engine answers them; nothing more to read.
                return d;
        }
        // A control datagram must be read exactly; leftover bytes reject it.
        if (reader.unread() != 0) return std::nullopt;
        return d;
    } catch (const exception&) {
        // A pop that cannot be met throws, which makes a truncated datagram come back as nothing.
        return std::nullopt;
    }
}

}  // namespace mirn
