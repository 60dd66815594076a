#pragma once
// The session directory that several relays share in one Redis server.
//
// Keys (all with a time to live):
//   qor:session:ID    a hash: the session record (session_record_fields.h)
//   qor:number:N      the id of the session that has number N; taken with
//                     SET NX, so two relays never give out one number
//   qor:relay:ADDRESS this relay is alive (refreshed every sweep)
//   qor:failed:ADDRESS, qor:failed-all  failed joins within the window
//
// The relay that holds a session's desk stream keeps its keys alive and
// writes its record again every sweep (so a Redis that lost its data has
// the records back within a second); a session nobody holds disappears
// with its keys. A session found here becomes an object of the local
// registry; its streams are redirected when another live relay holds the
// desk's stream. While Redis cannot be reached, new sessions are refused,
// joins work for the sessions this relay already has, and running pipes
// are not touched.

#include <asio.hpp>

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "relay/redis_link.h"
#include "relay/relay_config.h"
#include "relay/session_directory.h"

namespace relay {

class redis_directory : public session_directory {
public:
    // How long a relay counts as alive without refreshing its key.
    static constexpr std::int64_t relay_alive_ms = 3000;
    // Random numbers tried before a session is refused for want of one.
    static constexpr int number_draws = 16;

    redis_directory(asio::io_context& io, session_registry& sessions, const relay_config& config);
    ~redis_directory() override;

    void create(std::int64_t now_ms, session_owner owner, created_handler done) override;
    void find_by_number(int number, lookup_handler done) override;
    void find_by_id(const std::string& id, lookup_handler done) override;
    void retire(const std::shared_ptr<session>& s) override;
    void desk_attached(const std::shared_ptr<session>& s) override;
    void join_blocked(const std::string& address, bool by_number, std::int64_t now_ms,
                      block_handler done) override;
    void failed_join(const std::string& address, std::int64_t now_ms,
                     failure_handler done) override;
    // One round trip: the lookup script reads the failure counts too.
    void find_for_join(const std::string& address, int number, const std::string& id,
                       std::int64_t now_ms, join_lookup_handler done) override;
    std::vector<std::string> sweep(std::int64_t now_ms) override;
    std::string description() const override { return "Redis at " + link_->address(); }

private:
    void claim_number(std::int64_t now_ms, session_owner owner, int draws_left,
                      created_handler done);
    void publish(const session& s);
    // The lookup script's command for session `number` (or, when it is
    // negative, `id`); with `address`, it reads that address's failure counts.
    static std::vector<std::string> lookup_command(int number, const std::string& id,
                                                   const std::string& address = "");
    // Runs the lookup script; `fallback` answers when Redis cannot. `block`
    // (may be empty) gets the failure counts the script read first; a join
    // that they refuse is not looked up.
    using counts_handler = std::function<bool(const redis_value& counts)>;
    void look_up(std::vector<std::string> command, std::function<lookup_result()> fallback,
                 lookup_handler done, counts_handler refused = {});
    join_block block_of(const redis_value& address_count, const redis_value& all_count,
                        bool by_number) const;
    void found_record(const std::string& id, const redis_value& fields, bool holder_alive,
                      const lookup_handler& done);
    // The local session of `id` while Redis cannot be asked.
    lookup_result local_fallback(const std::string& id) const;
    // Deletes the record of session `id` and frees its number.
    void forget(const std::string& id);
    void hold_here(const std::string& id);
    // Tells the other relays that this one is alive, for relay_alive_ms.
    void say_alive();
    void let_go(const std::string& id);

    session_registry& sessions_;
    const relay_config& config_;
    const std::int64_t record_ttl_ms_;
    std::shared_ptr<redis_link> link_;
    // The ids of the sessions whose desk stream this relay holds.
    mutable std::mutex held_lock_;
    std::set<std::string> held_here_;
    // The link's connections when the sweep last wrote the records (sweep only).
    unsigned published_connection_ = 0;
};

}  // namespace relay
