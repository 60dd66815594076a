/*
 * Updates the window as acknowledgements and loss reports arrive, and closes a round once its
 * outcomes reach round_size_. The end of a round smooths the loss rate and applies at most one
 * decrease; timed_out resets the round at once.
 */
#include "rpt/rudp_congestion.h"

#include <algorithm>

namespace mirn {

void rudp_congestion::acknowledged(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Below the threshold each acknowledgement adds a whole datagram; above it 1/window, so a
        // window of 20 grows by about one per 20 acknowledged.
        window_ += window_ < threshold_ ? 1.0 : 1.0 / window_;
    }
    window_ = std::min(window_, ceiling_);
    round_acknowledged_ += count;
    end_round_if_due();
}

void rudp_congestion::lost() {
    ++round_lost_;
    end_round_if_due();
}

void rudp_congestion::end_round_if_due() {
    const std::size_t outcomes = round_acknowledged_ + round_lost_;
    if (static_cast<double>(outcomes) < round_size_) return;
    const double share = static_cast<double>(round_lost_) / static_cast<double>(outcomes);
    loss_rate_ += loss_smoothing * (share - loss_rate_);
    // In a round of 20 outcomes, 5 lost exceeds 0.2 × 20 = 4, so a window of 20 drops to 14.
    if (static_cast<double>(round_lost_) > loss_tolerance * static_cast<double>(outcomes)) {
        threshold_ = std::max(window_ * decrease, floor);
        window_ = threshold_;
    }
    round_size_ = window_;
    round_acknowledged_ = 0;
    round_lost_ = 0;
}

void rudp_congestion::timed_out() {
    threshold_ = std::max(window_ / 2, floor);
    window_ = floor;
    loss_rate_ = 1.0;
    round_size_ = window_;
    round_acknowledged_ = 0;
    round_lost_ = 0;
}

}  // namespace mirn
