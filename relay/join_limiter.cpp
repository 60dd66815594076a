/*
 * Keeps, under one mutex, the window start and failure count of each address. allowed() and
 * sweep() erase windows that have passed; failed() starts or extends them.
 */
#include "relay/join_limiter.h"

namespace relay {

bool join_limiter::allowed(const std::string& address, std::int64_t now_ms) {
    std::lock_guard guard(lock_);
    const auto found = windows_.find(address);
    if (found == windows_.end()) return true;
    if (now_ms - found->second.start_ms >= window_ms_) {
        windows_.erase(found);
        return true;
    }
    return found->second.failures < max_failures_;
}

bool join_limiter::failed(const std::string& address, std::int64_t now_ms) {
    std::lock_guard guard(lock_);
    window& current = windows_[address];
    // A new entry or a passed window starts again at now. With a 60000 ms window, a failure at
    // 70000 after a window begun at 0 counts 1.
    if (current.failures == 0 || now_ms - current.start_ms >= window_ms_) {
        current = window{now_ms, 0};
    }
    ++current.failures;
    return current.failures == max_failures_;
}

void join_limiter::sweep(std::int64_t now_ms) {
    std::lock_guard guard(lock_);
    std::erase_if(windows_, [&](const auto& entry) {
        return now_ms - entry.second.start_ms >= window_ms_;
    });
}

}  // namespace relay
