/*
 * Implements the directory over a session_registry and two join_limiters: one keyed by peer
 * address, one keyed by a single constant so that all addresses share one count. Every handler is
 * called before the method returns. sweep() forgets the passed windows of both limiters, then ends
 * expired sessions.
 */
#include "relay/memory_directory.h"

#include <utility>

namespace relay {
namespace {

// The key under which all_joins_ counts the failed joins of every address.
const std::string all_addresses = "all addresses";

}  // namespace

std::vector<std::string> sweep_sessions(session_registry& sessions, const relay_config& config,
                                        std::int64_t now_ms) {
    // The settings give lifetimes in seconds and the registry takes milliseconds. The LL operand
    // makes each product 64-bit, so 86400 s becomes 86400000 ms.
    return sessions.sweep(now_ms, config.grace_period_s * 1000LL,
                          config.unjoined_session_lifetime_s * 1000LL,
                          config.session_lifetime_s * 1000LL);
}

memory_directory::memory_directory(session_registry& sessions, const relay_config& config)
    : sessions_(sessions),
      config_(config),
      joins_(config.max_failed_joins, failed_join_window_ms),
      all_joins_(config.max_failed_joins_total, failed_join_window_ms) {}

void memory_directory::create(std::int64_t now_ms, session_owner owner, created_handler done) {
    done(sessions_.create(now_ms, std::move(owner)));
}

void memory_directory::find_by_number(int number, lookup_handler done) {
    done(lookup_result{sessions_.find_by_number(number)});
}

void memory_directory::find_by_id(const std::string& id, lookup_handler done) {
    done(lookup_result{sessions_.find_by_id(id)});
}

void memory_directory::retire(const std::shared_ptr<session>& s) { sessions_.retire(s); }

void memory_directory::join_blocked(const std::string& address, bool by_number,
                                    std::int64_t now_ms, block_handler done) {
    if (!joins_.allowed(address, now_ms)) return done(join_block::address);
    // The shared count applies only to joins by session number; a join by id is checked per
    // address only.
    if (by_number && !all_joins_.allowed(all_addresses, now_ms)) {
        return done(join_block::all_addresses);
    }
    done(join_block::none);
}

void memory_directory::failed_join(const std::string& address, std::int64_t now_ms,
                                   failure_handler done) {
    std::string begun;
    // Each failure counts against both limiters. The texts of any blocks that this failure begins
    // are joined, so an empty string means none began.
    if (joins_.failed(address, now_ms)) begun += address_block_text;
    if (all_joins_.failed(all_addresses, now_ms)) begun += all_addresses_block_text;
    if (done) done(std::move(begun));
}

std::vector<std::string> memory_directory::sweep(std::int64_t now_ms) {
    joins_.sweep(now_ms);
    all_joins_.sweep(now_ms);
    return sweep_sessions(sessions_, config_, now_ms);
}

}  // namespace relay
