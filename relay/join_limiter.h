#pragma once
// Limits failed joins per source address: session codes have only 20 bits
// (16 of them the session number), so guessing must be slow. Each address
// may fail `max_failures` times within a window of `window_ms`; after that
// every join from it is refused until the window that began with its first
// failure has passed. Thread-safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace relay {

class join_limiter {
public:
    join_limiter(int max_failures, std::int64_t window_ms)
        : max_failures_(max_failures), window_ms_(window_ms) {}

    // Whether `address` may try to join now.
    bool allowed(const std::string& address, std::int64_t now_ms);
    // Counts a failed join; returns true when this failure blocks the address.
    bool failed(const std::string& address, std::int64_t now_ms);
    // Forgets the windows that have passed.
    void sweep(std::int64_t now_ms);

private:
    struct window {
        std::int64_t start_ms = 0;
        int failures = 0;
    };

    const int max_failures_;
    const std::int64_t window_ms_;
    std::mutex lock_;
    std::map<std::string, window> windows_;
};

}  // namespace relay
