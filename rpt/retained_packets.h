#pragma once
// The packets sent to the peer and kept until it acknowledges them, each with
// its sequence number (the first is 1), so that they can be sent again on a
// new transport.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "rpt/packet_piece.h"

namespace rpt {

class retained_packets {
public:
    struct packet {
        std::uint64_t sequence = 0;
        packet_piece piece;  // sent again as it was framed, trailer included
    };

    // Keeps `piece` under the next sequence number and returns that number.
    std::uint64_t retain(packet_piece piece);
    std::uint64_t retain(int channel, std::string bytes) {
        return retain(packet_piece::whole(channel, std::move(bytes)));
    }
    // Forgets the packets whose sequence number is not above `received`, the
    // peer's count of packets received.
    void drop_acknowledged(std::uint64_t received);
    // Forgets every packet; sequence numbers go on from where they were.
    void clear();

    const std::deque<packet>& packets() const { return packets_; }
    // The sequence number of the last packet retained (0 before the first).
    std::uint64_t last_sequence() const { return last_sequence_; }
    // Payload and trailer bytes of the retained pieces.
    std::size_t bytes() const { return bytes_; }

private:
    std::deque<packet> packets_;
    std::uint64_t last_sequence_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace rpt
