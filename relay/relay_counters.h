#pragma once
// What the relay has done since it started; printed on SIGUSR1 and at exit.

#include <atomic>
#include <cstdint>
#include <string>

namespace relay {

struct relay_counters {
    std::atomic<std::uint64_t> connections{0};
    std::atomic<std::uint64_t> open_connections{0};
    std::atomic<std::uint64_t> sessions_created{0};
    std::atomic<std::uint64_t> sessions_joined{0};
    std::atomic<std::uint64_t> bytes_relayed{0};
    std::atomic<std::uint64_t> failed_joins{0};
    std::atomic<std::uint64_t> rejected_connections{0};
    std::atomic<std::uint64_t> packages_sent{0};
    std::atomic<std::uint64_t> malformed_datagrams{0};  // on the UDP port, dropped

    // "connections 3 (open 1), sessions created 1 ...".
    std::string text(std::size_t live_sessions) const;
};

}  // namespace relay
