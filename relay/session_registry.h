#pragma once
// The sessions of the relay, in memory. A session has a random number
// (0..65535), a random second number, an id "number:second" and a random
// key; a desk and a client end that the registry joins into one pipe; and
// the connections that hold it (control associations and stream ends). A
// session that nobody holds ends after the grace period, one that no client
// joined after the unjoined lifetime; call 22 retires it at once (no more
// joins; its joined streams run until one side leaves). Sessions are
// counted per creating address and account, which limits how many each may
// hold. Thread-safe: one mutex guards everything; stream ends are called
// with it held, so they must not call back into the registry.

#include <cstdint>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "relay/stream_end.h"

namespace relay {

// Who created a session: the source address and the logged-in account
// (empty when the relay has no accounts).
struct session_owner {
    std::string address;
    std::string account;
};

struct session {
    std::uint16_t number = 0;
    std::uint16_t second = 0;
    std::string id;
    std::string key;
    std::string key_digest;  // the raw digest a handshake proves the key with
    session_owner owner;
    std::int64_t created_ms = 0;
    // Guarded by the registry's mutex.
    std::weak_ptr<stream_end> ends[2];
    int holders = 0;
    std::int64_t idle_since_ms = 0;
    bool ended = false;
    bool client_joined = false;  // a client's stream was joined to the desk's once
    // Where another relay holds the desk's stream (host:port); empty when
    // this relay does or nobody does.
    std::string holder_elsewhere;
    // Counted against its owner's quota (created here, not learnt from a
    // shared directory).
    bool counted = true;

    // Whether a handshake's decoded id and key digest are this session's
    // (the digest compared in constant time).
    bool is_proven_by(const std::string& id_text, const std::string& digest) const;
};

// How many sessions one creator may hold at once.
struct session_quota {
    int per_address = 0;
    int per_account = 0;
};

enum class create_refusal {
    none,
    no_free_number,
    address_limit,
    account_limit,
    directory_unavailable,  // the shared session directory cannot be reached
};

// What a shared directory keeps of a session.
struct session_record {
    std::uint16_t number = 0;
    std::uint16_t second = 0;
    std::string id;
    std::string key_digest;
    std::string account;
    std::string holder;  // the relay that holds the desk's stream (host:port)
    std::int64_t created_ms = 0;
    bool client_joined = false;
};

struct create_result {
    std::shared_ptr<session> created;  // held once by its creator; empty when refused
    create_refusal refusal = create_refusal::none;
};

enum class attach_result {
    ended,         // the session has ended
    key_required,  // the desk's side is only ever taken with the key
    client_taken,  // a client has joined; only the key takes its side again
    waiting,       // attached; the other side is not there yet
    joined,        // attached and joined with the other side
};

class session_registry {
public:
    explicit session_registry(session_quota quota);

    // A new session with an unused random number and a fresh key.
    create_result create(std::int64_t now_ms, session_owner owner);
    // A new session with `number` and `second` (claimed in a shared
    // directory), when the owner's quota allows and no local session has
    // that number.
    create_result create_numbered(std::int64_t now_ms, session_owner owner, std::uint16_t number,
                                  std::uint16_t second);
    // Why `owner` may not create a session now (none: it may).
    create_refusal quota_refusal(const session_owner& owner) const;
    // A random number that no local session has; -1 when all are taken.
    int free_number() const;
    // The local session of `record`: the one with its id, or a new one that
    // replaces a stale local session with its number. Takes the record's
    // holder and whether a client joined.
    std::shared_ptr<session> adopt(const session_record& record, const std::string& holder_elsewhere);
    // The record of `s` as a shared directory keeps it.
    session_record record_of(const session& s, const std::string& holder) const;
    std::string holder_elsewhere(const session& s) const;
    void set_holder_elsewhere(session& s, std::string holder);
    // Every live local session.
    std::vector<std::shared_ptr<session>> all() const;
    std::shared_ptr<session> find_by_number(int number) const;
    std::shared_ptr<session> find_by_id(const std::string& id) const;

    // The stream end of `which` side of session `number`, when it has one.
    std::shared_ptr<stream_end> stream_of(int number, side which) const;

    void hold(const std::shared_ptr<session>& s);
    void release(const std::shared_ptr<session>& s, std::int64_t now_ms);

    // What attach_stream would answer now: `waiting` when it would attach.
    attach_result admits(const std::shared_ptr<session>& s, side which, bool key_proven) const;
    // Puts `end` on `s`'s `which` side, when `key_proven` (the handshake
    // proved the session's key) or the side is a client's that nobody took
    // yet. An earlier end of that side is closed (with its partner: that
    // pipe is stale); when the other side waits, the two are joined.
    attach_result attach_stream(const std::shared_ptr<session>& s, side which,
                                const std::shared_ptr<stream_end>& end, bool key_proven);
    // Takes `end` off its side, when it is still there.
    void detach_stream(const std::shared_ptr<session>& s, side which, const stream_end* end);

    // Ends `s` for joins and rejoins and frees its number, but lets its
    // joined streams run until one side leaves: what the desk sent before it
    // ended the session still reaches the client.
    void retire(const std::shared_ptr<session>& s);
    // Ends the sessions nobody held for `grace_ms`, those no client joined
    // within `unjoined_ms` and those older than `lifetime_ms` (0: no limit).
    // Returns their ids.
    std::vector<std::string> sweep(std::int64_t now_ms, std::int64_t grace_ms,
                                   std::int64_t unjoined_ms, std::int64_t lifetime_ms);

    std::size_t size() const;

private:
    attach_result refusal_locked(const session& s, side which, bool key_proven) const;
    create_refusal quota_refusal_locked(const session_owner& owner) const;
    // Fills in and enters a new session; the caller checked the quota.
    create_result enter_locked(std::shared_ptr<session> created, int number, session_owner owner);
    // A random number no live session has; -1 when all are taken.
    int free_number_locked() const;
    // Takes `s` out of the tables and the owners' counts.
    void remove_locked(const std::shared_ptr<session>& s);
    // Ends `s` now: its stream ends are closed and its number is free.
    void end_locked(const std::shared_ptr<session>& s, const char* why);

    const session_quota quota_;
    mutable std::mutex lock_;
    std::unordered_map<int, std::shared_ptr<session>> by_number_;
    std::unordered_map<std::string, std::shared_ptr<session>> by_id_;
    std::unordered_map<std::string, int> per_address_;
    std::unordered_map<std::string, int> per_account_;
};

}  // namespace relay
