#pragma once
// A token bucket: `per_second` tokens a second, at most `burst` saved up.
// A use either takes a token when there is one (`try_take`), or is charged
// whatever the bucket holds (`charge`, which may put it into debt); `wait_ms`
// says how long until it holds a whole token again. Not thread-safe: its
// owner guards it.

#include <cstdint>

namespace mirn {

class rate_budget {
public:
    rate_budget(double per_second, double burst)
        : per_second_(per_second), burst_(burst), tokens_(burst) {}

    // Takes a token; false (and nothing taken) when there is none.
    bool try_take(std::int64_t now_ms);
    // Takes a token, going into debt when there is none.
    void charge(std::int64_t now_ms);
    // Milliseconds until a token is there again; 0 when there is one now.
    std::int64_t wait_ms(std::int64_t now_ms);

private:
    void refill(std::int64_t now_ms);

    const double per_second_;
    const double burst_;
    double tokens_;
    std::int64_t refilled_ms_ = -1;
};

}  // namespace mirn
