#pragma once
// The sessions of the relay, in memory. A session has a number (0..65535),
// a second number, an id "%d:%d" and a random key; a desk and a client end
// that the registry joins into one pipe; and the connections that hold it
// (control associations and stream ends). A session that nobody holds ends
// after the grace period; call 22 retires it at once (no more joins; its
// joined streams run until one side leaves). Thread-safe: one mutex guards
// everything; stream ends are called with it held, so they must not call
// back into the registry.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "relay/stream_end.h"

namespace relay {

enum class attach_result { ended, waiting, joined };

struct session {
    std::uint16_t number = 0;
    std::uint16_t second = 0;
    std::string id;
    std::string key;
    std::string id_line;      // the id as a handshake sends it (form-encoded)
    std::string digest_line;  // the key digest as a handshake sends it
    std::int64_t created_ms = 0;
    // Guarded by the registry's mutex.
    std::weak_ptr<stream_end> ends[2];
    int holders = 0;
    std::int64_t idle_since_ms = 0;
    bool ended = false;
};

class session_registry {
public:
    // A new session with an unused number and a fresh key, held once by its
    // creator; empty when all 65536 numbers are in use.
    std::shared_ptr<session> create(std::int64_t now_ms);
    std::shared_ptr<session> find_by_number(int number) const;
    // By id and key (compared in constant time).
    std::shared_ptr<session> find_by_id_and_key(const std::string& id,
                                                const std::string& key) const;
    std::shared_ptr<session> find_by_id(const std::string& id) const;

    // The stream end of `which` side of session `number`, when it has one.
    std::shared_ptr<stream_end> stream_of(int number, side which) const;

    void hold(const std::shared_ptr<session>& s);
    void release(const std::shared_ptr<session>& s, std::int64_t now_ms);

    // Puts `end` on `s`'s `which` side. An earlier end of that side is
    // closed (with its partner: that pipe is stale); when the other side
    // waits, the two are joined.
    attach_result attach_stream(const std::shared_ptr<session>& s, side which,
                       const std::shared_ptr<stream_end>& end);
    // Takes `end` off its side, when it is still there.
    void detach_stream(const std::shared_ptr<session>& s, side which, const stream_end* end);

    // Ends `s` for joins and rejoins and frees its number, but lets its
    // joined streams run until one side leaves: what the desk sent before it
    // ended the session still reaches the client.
    void retire(const std::shared_ptr<session>& s);
    // Ends the sessions nobody held for `grace_ms`, and those older than
    // `lifetime_ms` (0: no limit). Returns their ids.
    std::vector<std::string> sweep(std::int64_t now_ms, std::int64_t grace_ms,
                                   std::int64_t lifetime_ms);

    std::size_t size() const;

private:
    // Ends `s` now: its stream ends are closed and its number is free.
    void end_locked(const std::shared_ptr<session>& s, const char* why);

    mutable std::mutex lock_;
    std::map<int, std::shared_ptr<session>> by_number_;
    std::map<std::string, std::shared_ptr<session>> by_id_;
    int next_probe_ = 0;
    std::uint16_t next_second_ = 1;
};

// A fresh random key of 128 bits, as 32 hexadecimal digits.
std::string random_session_key();

}  // namespace relay
