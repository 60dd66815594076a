#pragma once
// The session directory of a relay that works alone: the session records
// are the objects of its session_registry, and failed joins are counted in
// this process. Every handler runs before the call returns.

#include "relay/join_limiter.h"
#include "relay/relay_config.h"
#include "relay/session_directory.h"

namespace relay {

class memory_directory : public session_directory {
public:
    memory_directory(session_registry& sessions, const relay_config& config);

    void create(std::int64_t now_ms, session_owner owner, created_handler done) override;
    void find_by_number(int number, lookup_handler done) override;
    void find_by_id(const std::string& id, lookup_handler done) override;
    void retire(const std::shared_ptr<session>& s) override;
    void desk_attached(const std::shared_ptr<session>&) override {}
    void join_blocked(const std::string& address, bool by_number, std::int64_t now_ms,
                      block_handler done) override;
    void failed_join(const std::string& address, std::int64_t now_ms,
                     failure_handler done) override;
    std::vector<std::string> sweep(std::int64_t now_ms) override;
    std::string description() const override { return "in memory"; }

private:
    session_registry& sessions_;
    const relay_config& config_;
    join_limiter joins_;      // failed joins per address
    join_limiter all_joins_;  // failed joins of all addresses together
};

// Ends the sessions of `sessions` that expired by the lifetimes of `config`.
std::vector<std::string> sweep_sessions(session_registry& sessions, const relay_config& config,
                                        std::int64_t now_ms);

}  // namespace relay
