#include "rpt/rudp_congestion.h"

#include <algorithm>

namespace mirn {

void rudp_congestion::acknowledged(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        window_ += window_ < threshold_ ? 1.0 : 1.0 / window_;
    }
    window_ = std::min(window_, ceiling_);
}

void rudp_congestion::lost(std::int64_t sequence, std::int64_t next_sequence) {
    if (sequence <= recovery_end_) return;
    threshold_ = std::max(window_ / 2, floor);
    window_ = threshold_;
    recovery_end_ = next_sequence - 1;
}

void rudp_congestion::timed_out(std::int64_t next_sequence) {
    threshold_ = std::max(window_ / 2, floor);
    window_ = floor;
    recovery_end_ = next_sequence - 1;
}

}  // namespace mirn
