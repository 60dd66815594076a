#pragma once
// The packets sent to the peer and kept until it acknowledges them, each with
// its sequence number (the first is 1), so that they can be sent again on a
// new transport.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace rpt {

class retained_packets {
public:
    struct packet {
        std::uint64_t sequence = 0;
        int channel = 0;
        std::string bytes;  // as framed on the wire, trailer included
    };

    // Keeps `bytes` under the next sequence number and returns that number.
    std::uint64_t retain(int channel, std::string bytes);
    // Forgets the packets whose sequence number is not above `received`, the
    // peer's count of packets received.
    void drop_acknowledged(std::uint64_t received);
    // Forgets every packet; sequence numbers go on from where they were.
    void clear();

    const std::deque<packet>& packets() const { return packets_; }
    // The sequence number of the last packet retained (0 before the first).
    std::uint64_t last_sequence() const { return last_sequence_; }
    std::size_t bytes() const { return bytes_; }

private:
    std::deque<packet> packets_;
    std::uint64_t last_sequence_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace rpt
