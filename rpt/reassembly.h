#pragma once
// Packets that arrive in fragments, joined per channel. The unfinished packets
// outlive the transport they started on: the peer resends from where the
// acknowledged count ends, which may be in the middle of a packet. The buffer
// of a delivered packet can be given back, so that the next packet is joined
// in memory that has grown already.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/exception.h"
#include "rpt/fragmenter.h"

namespace rpt {

MIRN_DECLARE_EXCEPTION(reassembly_overflow_e, "fragmented packet exceeds the reassembly limit");

class reassembly {
public:
    // `max_packet`: the largest packet; `max_total`: all unfinished packets together.
    reassembly(std::size_t max_packet, std::size_t max_total);

    // Takes one piece of `channel` with its flag; returns the whole packet when
    // the piece ends one (a whole piece is copied into the reused buffer).
    // Throws reassembly_overflow_e, changing nothing, when a fragment would
    // make a packet or the total exceed its limit.
    std::optional<std::string> add(int channel, std::string_view piece, fragment_flag flag);

    // An empty buffer to build a packet in: the last one given back, if any.
    std::string take_buffer();
    // Gives back the buffer of a packet that has been delivered; one buffer
    // up to rpt::recycled_buffer_bytes is kept.
    void recycle(std::string buffer);

    // Bytes held in unfinished packets.
    std::size_t bytes() const { return bytes_; }
    std::size_t unfinished() const { return packets_.size(); }

private:
    const std::size_t max_packet_;
    const std::size_t max_total_;
    std::map<int, std::string> packets_;
    std::size_t bytes_ = 0;
    std::string spare_;  // capacity only
};

}  // namespace rpt
