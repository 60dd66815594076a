#pragma once
// The congestion window of one reliable-UDP peer: NewReno's loss-based AIMD
// (RFC 5681 and 6582) counted in datagrams. Slow start doubles the window per
// round trip up to the threshold, congestion avoidance adds one datagram per
// window acknowledged; a loss found by a NACK cuts the window once per round
// of data in flight (to half, and never below `floor`), an expired timer
// restarts slow start from the floor.

#include <cstddef>
#include <cstdint>

namespace mirn {

class rudp_congestion {
public:
    // Datagrams the window never shrinks below: with fewer in flight a lost
    // datagram could only be found by the timer.
    static constexpr double floor = 4.0;

    explicit rudp_congestion(std::size_t ceiling) : ceiling_(static_cast<double>(ceiling)) {}

    // `count` datagrams were acknowledged for the first time.
    void acknowledged(std::size_t count);
    // The peer reported `sequence` lost; `next_sequence` is the first number
    // not sent yet. Cuts the window unless this loss belongs to a round
    // already cut for.
    void lost(std::int64_t sequence, std::int64_t next_sequence);
    // The retransmission timer expired.
    void timed_out(std::int64_t next_sequence);

    std::size_t window() const { return static_cast<std::size_t>(window_); }

private:
    double ceiling_;
    double window_ = 16.0;
    double threshold_ = 1e9;
    std::int64_t recovery_end_ = -1;  // losses up to here belong to the last cut
};

}  // namespace mirn
