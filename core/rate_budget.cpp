/*
 * Each call first refills from the milliseconds since the last refill, capped at burst. The first
 * call only records its time, and a time earlier than the one recorded adds nothing.
 */
#include "core/rate_budget.h"

#include <algorithm>
#include <cmath>

namespace mirn {

void rate_budget::refill(std::int64_t now_ms) {
    if (refilled_ms_ >= 0 && now_ms > refilled_ms_) {
        tokens_ = std::min(burst_, tokens_ + per_second_ * double(now_ms - refilled_ms_) / 1000.0);
    }
    if (refilled_ms_ < now_ms) refilled_ms_ = now_ms;
}

bool rate_budget::try_take(std::int64_t now_ms) {
    refill(now_ms);
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

void rate_budget::charge(std::int64_t now_ms) {
    refill(now_ms);
    tokens_ -= 1.0;
}

std::int64_t rate_budget::wait_ms(std::int64_t now_ms) {
    refill(now_ms);
    if (tokens_ >= 1.0) return 0;
    // With 2 tokens a second and -0.5 held, (1 - -0.5) * 1000 / 2 gives 750 ms.
    return static_cast<std::int64_t>(std::ceil((1.0 - tokens_) * 1000.0 / per_second_));
}

}  // namespace mirn
