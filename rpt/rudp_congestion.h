#pragma once
// The congestion window of one reliable-UDP peer, counted in datagrams: the
// additive increase of NewReno (RFC 5681: slow start doubles the window per
// round trip up to the threshold, congestion avoidance adds one datagram per
// window acknowledged) with CUBIC's multiplicative decrease of 0.7 (RFC
// 8312), applied once per round of a window's worth of datagrams, and only
// when more than `loss_tolerance` of that round was reported lost. Random
// loss below that share is taken as noise of the path, not as congestion: a
// queue that overflows loses far more of a round. The window is bounded by
// the engine's ceiling (rudp_limits::max_window), so a peer never has more than that
// in flight, whatever the loss. An expired retransmission timer restarts
// slow start from `floor`.

#include <cstddef>
#include <cstdint>

namespace mirn {

class rudp_congestion {
public:
    // Datagrams the window never shrinks below: with fewer in flight a lost
    // datagram could only be found by the timer.
    static constexpr double floor = 4.0;
    static constexpr double decrease = 0.7;
    static constexpr double loss_tolerance = 0.2;

    explicit rudp_congestion(std::size_t ceiling) : ceiling_(static_cast<double>(ceiling)) {}

    // `count` datagrams were acknowledged for the first time.
    void acknowledged(std::size_t count);
    // The peer reported a datagram lost.
    void lost();
    // The retransmission timer expired.
    void timed_out();

    std::size_t window() const { return static_cast<std::size_t>(window_); }
    // The share of datagrams lost, averaged over rounds (each round weighs
    // `loss_smoothing`; an expired timer counts as a round with everything
    // lost), is at most `merge_loss_limit`: datagrams may leave merged into
    // runs that the kernel segments. A path that keeps GSO runs whole drops
    // such a run at once, so merging pays only where losses are rare.
    static constexpr double merge_loss_limit = 0.05;
    static constexpr double loss_smoothing = 0.25;
    bool low_loss() const { return loss_rate_ <= merge_loss_limit; }

private:
    // Closes the round once a window's worth of outcomes is in.
    void end_round_if_due();

    double ceiling_;
    double window_ = 16.0;
    double threshold_ = 1e9;
    double round_size_ = 16.0;
    std::size_t round_acknowledged_ = 0;
    std::size_t round_lost_ = 0;
    double loss_rate_ = 0.0;
};

}  // namespace mirn
