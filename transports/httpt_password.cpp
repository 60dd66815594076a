/*
 * Keeps a refusal count per proxy under one mutex, so tunnels on several threads can update it.
 */
#include "transports/httpt_password.h"

int httpt_password::add_refusal(const std::string& proxy) {
    std::lock_guard guard(refusals_lock_);
    // An unknown proxy starts at 0, so its first refusal returns 1.
    return ++refusals_[proxy];
}

int httpt_password::refusals(const std::string& proxy) {
    std::lock_guard guard(refusals_lock_);
    const auto found = refusals_.find(proxy);
    return found == refusals_.end() ? 0 : found->second;
}

void httpt_password::clear_refusals(const std::string& proxy) {
    std::lock_guard guard(refusals_lock_);
    refusals_.erase(proxy);
}
