/*
 * Keeps proofs in a set, with a time index so that proofs whose claim time has fallen behind the
 * skew window are dropped on the next call.
 */
#include "relay/link_opening_memory.h"

#include "relay/relay_link_claim.h"

namespace relay {

bool link_opening_memory::first_use(const std::string& proof, std::int64_t claim_time_s,
                                    std::int64_t now_s) {
    std::lock_guard guard(lock_);
    // What the skew refuses anyway is forgotten.
    const auto stale_end = by_time_.lower_bound(now_s - link_clock_skew_s);
    for (auto it = by_time_.begin(); it != stale_end; ++it) seen_.erase(it->second);
    by_time_.erase(by_time_.begin(), stale_end);
    if (!seen_.insert(proof).second) return false;
    by_time_.emplace(claim_time_s, proof);
    return true;
}

}  // namespace relay
