#pragma once
// Where the relay finds its sessions and counts failed joins. The sessions a
// relay works with are always objects of its own session_registry (they hold
// the stream ends of this process); the directory decides where their
// records live: only in this process (memory_directory), or in a store that
// several relays share (redis_directory), so that a desk and a client that
// reach different relays still meet.
//
// Every operation answers through a handler. A handler may run before the
// call returns (in memory) or later on another thread (a shared store): the
// caller must not hold a lock that the handler takes, and must move back to
// its own strand when it needs one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "relay/session_registry.h"

namespace relay {

struct lookup_result {
    std::shared_ptr<session> found;  // empty: no such session, or `unavailable`
    bool unavailable = false;        // the shared store could not be asked
};

enum class join_block { none, address, all_addresses, unavailable };

class session_directory {
public:
    using created_handler = std::function<void(create_result)>;
    using lookup_handler = std::function<void(lookup_result)>;
    using block_handler = std::function<void(join_block)>;
    // The text says which refusals begin with this failure (empty: none).
    using failure_handler = std::function<void(std::string)>;

    virtual ~session_directory() = default;

    // A new session with a number that no relay of the directory uses.
    virtual void create(std::int64_t now_ms, session_owner owner, created_handler done) = 0;
    virtual void find_by_number(int number, lookup_handler done) = 0;
    virtual void find_by_id(const std::string& id, lookup_handler done) = 0;
    // Ends `s` for joins on every relay (see session_registry::retire).
    virtual void retire(const std::shared_ptr<session>& s) = 0;
    // The desk's stream of `s` is on this relay now: other relays send the
    // streams of `s` here.
    virtual void desk_attached(const std::shared_ptr<session>& s) = 0;

    // Whether a join from `address` is refused now; joins by session number
    // also while all addresses together failed too often.
    virtual void join_blocked(const std::string& address, bool by_number, std::int64_t now_ms,
                              block_handler done) = 0;
    // Counts a failed join from `address`; `done` may be empty.
    virtual void failed_join(const std::string& address, std::int64_t now_ms,
                             failure_handler done) = 0;

    // A join's two questions: whether joins from `address` are refused now
    // and, when they are not, the session of `number` (or, when it is
    // negative, of `id`). A shared store answers both at once.
    using join_lookup_handler = std::function<void(join_block, lookup_result)>;
    virtual void find_for_join(const std::string& address, int number, const std::string& id,
                               std::int64_t now_ms, join_lookup_handler done) {
        join_blocked(address, number >= 0, now_ms,
                     [this, number, id, done = std::move(done)](join_block block) {
                         if (block != join_block::none) return done(block, lookup_result{});
                         auto found = [done](lookup_result lookup) {
                             done(join_block::none, std::move(lookup));
                         };
                         if (number >= 0) {
                             find_by_number(number, std::move(found));
                         } else {
                             find_by_id(id, std::move(found));
                         }
                     });
    }

    // Once a second: ends the expired sessions of this relay (returns their
    // ids) and keeps the shared records of the live ones.
    virtual std::vector<std::string> sweep(std::int64_t now_ms) = 0;
    // "in memory", or where the shared store is.
    virtual std::string description() const = 0;
};

// How long failed joins are remembered.
inline constexpr std::int64_t failed_join_window_ms = 60'000;

// The texts that say which refusals a failed join begins.
inline constexpr const char* address_block_text =
    "; further joins from this address are refused for a minute";
inline constexpr const char* all_addresses_block_text =
    "; too many failed joins from all addresses: joins by session code are refused for a minute";

}  // namespace relay
