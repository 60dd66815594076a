#pragma once
// The time-outs and bounds of reliable UDP, in one place. Times are in
// microseconds of a monotonic clock that the engine's caller supplies.

#include <cstddef>
#include <cstdint>

namespace mirn {

struct rudp_limits {
    // Datagrams in flight (sent, not acknowledged) at most, whatever the
    // congestion window says: bounds the send buffer of every peer. About a
    // MiB of payload: on a fast path the acknowledgements take a millisecond
    // or more to come back through both programs' event loops, and a smaller
    // window runs empty before they arrive.
    std::size_t max_window = 1024;
    // Datagrams held ahead of a gap at most; later ones are dropped unseen
    // and resent by the peer. Equal to the window: a peer never has more in
    // flight.
    std::size_t max_out_of_order = 1024;
    // The retransmission timer (RFC 6298): its first value before any round
    // trip was measured, and its bounds.
    std::int64_t initial_rto_us = 1'000'000;
    std::int64_t min_rto_us = 200'000;
    std::int64_t max_rto_us = 8'000'000;
    // Timer expiries in a row without any acknowledgement before the peer is
    // taken as gone (with the back-off that is about a minute).
    int max_timeouts = 10;
    // A peer that sends nothing for this long is removed with an RST; 0
    // keeps peers however long they are silent. The relay sets it; the
    // program relies on its session's own keep-alives and the timer.
    std::int64_t idle_us = 0;
    // SYN repeats of a connection attempt, each with a new id.
    std::int64_t syn_interval_us = 1'000'000;
    // SYN+RST answers an attempt takes before it stops retrying at once and
    // waits for its next repeat.
    int max_resets = 10;
};

}  // namespace mirn
