#pragma once
// The relay links this relay accepted within the clock-skew window, by their
// proofs: an opening that comes a second time is a replay and is refused.
// Older openings need no memory, their time refuses them. Thread-safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace relay {

class link_opening_memory {
public:
    // True, and remembered, when no link opened with `proof` before; the
    // claim's time says how long it must be remembered.
    bool first_use(const std::string& proof, std::int64_t claim_time_s, std::int64_t now_s);

private:
    std::mutex lock_;
    std::set<std::string> seen_;
    std::multimap<std::int64_t, std::string> by_time_;
};

}  // namespace relay
