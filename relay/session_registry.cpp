/*
 * Keeps this process's sessions in two maps, by number and by id, behind one mutex, and limits how
 * many sessions each address and account may create. A session is either made fresh with a random
 * key and second number, or adopted from a shared record without counting against the limits.
 * attach_stream pairs the desk and client stream ends. end_locked, retire and sweep take sessions
 * out of both maps and the counts. Each registry method that touches the maps or a session takes
 * lock_, and the _locked helpers expect it already held.
 */
#include "relay/session_registry.h"

#include <openssl/crypto.h>

#include "relay/secure_random.h"
#include "rpt/session_request.h"

namespace relay {
namespace {

// Numbers fit in 16 bits, 0 through 65535, the same range record_from accepts.
constexpr int session_numbers = 65536;
// Random draws before the search for a free number walks the table: with
// the table less than half full one draw almost always succeeds.
constexpr int random_number_draws = 16;
// 128 bits: a key cannot be guessed, only learnt from call 11 or the desk.
constexpr std::size_t key_bytes = 16;

// A limit of 0 or below means no limit. Otherwise the owner is at the limit once its count reaches
// it: with a limit of 3 and a count of 3, a fourth session is refused.
bool at_limit(const std::unordered_map<std::string, int>& counts, const std::string& who, int limit) {
    const auto found = counts.find(who);
    return limit > 0 && found != counts.end() && found->second >= limit;
}

// The entry is erased when it reaches zero, so the maps hold only owners with live counted
// sessions; an unknown owner is ignored.
void count_down(std::unordered_map<std::string, int>& counts, const std::string& who) {
    const auto found = counts.find(who);
    if (found != counts.end() && --found->second <= 0) counts.erase(found);
}

}  // namespace

session_registry::session_registry(session_quota quota) : quota_(quota) {
    // Room for every number at once: no table is rebuilt while sessions come.
    by_number_.reserve(session_numbers);
    by_id_.reserve(session_numbers);
}

// CRYPTO_memcmp takes the same time whatever bytes differ, so timing does not show how many
// leading bytes match; a size mismatch fails before any comparison.
bool session::is_proven_by(const std::string& id_text, const std::string& digest) const {
    return id_text == id && digest.size() == key_digest.size() &&
           CRYPTO_memcmp(digest.data(), key_digest.data(), digest.size()) == 0;
}

// Returns -1 only when all 65536 numbers are in use. After 16 random misses it walks upward from a
// random start, wrapping at 65536; the walk ends because the size check guarantees a free number.
int session_registry::free_number_locked() const {
    if (by_number_.size() >= session_numbers) return -1;
    for (int draw = 0; draw < random_number_draws; ++draw) {
        const int number = static_cast<int>(random_below(session_numbers));
        if (!by_number_.count(number)) return number;
    }
    int number = static_cast<int>(random_below(session_numbers));
    while (by_number_.count(number)) number = (number + 1) % session_numbers;
    return number;
}

namespace {

// The key is 32 hex characters drawn from 16 random bytes, and its digest is what is_proven_by
// compares. holders starts at 1, for the creator.
std::shared_ptr<session> fresh_session(std::int64_t now_ms, std::uint16_t second) {
    auto created = std::make_shared<session>();
    created->key = random_hex(key_bytes);
    created->key_digest = mirn::session_key_digest(created->key);
    created->second = second;
    created->created_ms = now_ms;
    created->holders = 1;
    return created;
}

// A second number from 1 to 65535, never 0, which matches the range record_from requires.
std::uint16_t random_second() { return static_cast<std::uint16_t>(1 + random_below(65535)); }

}  // namespace

// The address limit is checked first, so an owner over both limits gets address_limit; an owner
// with an empty account is never held to an account limit.
create_refusal session_registry::quota_refusal_locked(const session_owner& owner) const {
    if (at_limit(per_address_, owner.address, quota_.per_address)) {
        return create_refusal::address_limit;
    }
    if (!owner.account.empty() && at_limit(per_account_, owner.account, quota_.per_account)) {
        return create_refusal::account_limit;
    }
    return create_refusal::none;
}

create_refusal session_registry::quota_refusal(const session_owner& owner) const {
    std::lock_guard guard(lock_);
    return quota_refusal_locked(owner);
}

int session_registry::free_number() const {
    std::lock_guard guard(lock_);
    return free_number_locked();
}

// The session and its random key are built before the lock is taken, so the generator never runs
// under the mutex; on a refusal the built session is simply dropped.
create_result session_registry::create(std::int64_t now_ms, session_owner owner) {
    auto created = fresh_session(now_ms, random_second());
    std::lock_guard guard(lock_);
    if (const auto refusal = quota_refusal_locked(owner); refusal != create_refusal::none) {
        return {nullptr, refusal};
    }
    const int number = free_number_locked();
    if (number < 0) return {nullptr, create_refusal::no_free_number};
    return enter_locked(std::move(created), number, std::move(owner));
}

// A number that is already taken is refused as no_free_number; the existing session is not
// replaced.
create_result session_registry::create_numbered(std::int64_t now_ms, session_owner owner,
                                                std::uint16_t number, std::uint16_t second) {
    auto created = fresh_session(now_ms, second);
    std::lock_guard guard(lock_);
    if (const auto refusal = quota_refusal_locked(owner); refusal != create_refusal::none) {
        return {nullptr, refusal};
    }
    if (by_number_.count(number)) return {nullptr, create_refusal::no_free_number};
    return enter_locked(std::move(created), number, std::move(owner));
}

// Sets the id to "number:second", for example 812:40001, and indexes the session under both keys.
// The counts rise here and fall again in remove_locked.
create_result session_registry::enter_locked(std::shared_ptr<session> created, int number,
                                             session_owner owner) {
    created->number = static_cast<std::uint16_t>(number);
    created->id = std::to_string(created->number) + ":" + std::to_string(created->second);
    ++per_address_[owner.address];
    if (!owner.account.empty()) ++per_account_[owner.account];
    created->owner = std::move(owner);
    by_number_[created->number] = created;
    by_id_[created->id] = created;
    return {created, create_refusal::none};
}

// A known id only gets its holder elsewhere updated and client_joined combined with the record's
// by OR. Another session on the same number is ended first, since a number maps to one session. An
// adopted session has no owner address, starts idle at its creation time, and is not counted
// against the limits.
std::shared_ptr<session> session_registry::adopt(const session_record& record,
                                                 const std::string& holder_elsewhere) {
    std::lock_guard guard(lock_);
    if (const auto known = by_id_.find(record.id); known != by_id_.end()) {
        known->second->holder_elsewhere = holder_elsewhere;
        known->second->client_joined = known->second->client_joined || record.client_joined;
        return known->second;
    }
    if (const auto stale = by_number_.find(record.number); stale != by_number_.end()) {
        end_locked(std::shared_ptr<session>(stale->second), "the session number was given anew");
    }
    auto adopted = std::make_shared<session>();
    adopted->number = record.number;
    adopted->second = record.second;
    adopted->id = record.id;
    adopted->key_digest = record.key_digest;
    adopted->owner.account = record.account;
    adopted->created_ms = record.created_ms;
    adopted->idle_since_ms = record.created_ms;
    adopted->client_joined = record.client_joined;
    adopted->holder_elsewhere = holder_elsewhere;
    adopted->counted = false;
    by_number_[adopted->number] = adopted;
    by_id_[adopted->id] = adopted;
    return adopted;
}

// The copy is taken under the lock because fields such as client_joined change under it.
session_record session_registry::record_of(const session& s, const std::string& holder) const {
    std::lock_guard guard(lock_);
    return session_record{s.number,      s.second, s.id,         s.key_digest, s.owner.account,
                          holder,        s.created_ms, s.client_joined};
}

std::string session_registry::holder_elsewhere(const session& s) const {
    std::lock_guard guard(lock_);
    return s.holder_elsewhere;
}

void session_registry::set_holder_elsewhere(session& s, std::string holder) {
    std::lock_guard guard(lock_);
    s.holder_elsewhere = std::move(holder);
}

std::vector<std::shared_ptr<session>> session_registry::all() const {
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<session>> sessions;
    sessions.reserve(by_number_.size());
    for (const auto& [number, s] : by_number_) sessions.push_back(s);
    return sessions;
}

std::shared_ptr<session> session_registry::find_by_number(int number) const {
    std::lock_guard guard(lock_);
    const auto found = by_number_.find(number);
    return found == by_number_.end() ? nullptr : found->second;
}

std::shared_ptr<session> session_registry::find_by_id(const std::string& id) const {
    std::lock_guard guard(lock_);
    const auto found = by_id_.find(id);
    return found == by_id_.end() ? nullptr : found->second;
}

// Null when the number is unknown or that side's end no longer exists.
std::shared_ptr<stream_end> session_registry::stream_of(int number, side which) const {
    std::lock_guard guard(lock_);
    const auto found = by_number_.find(number);
    if (found == by_number_.end()) return nullptr;
    return found->second->ends[static_cast<int>(which)].lock();
}

void session_registry::hold(const std::shared_ptr<session>& s) {
    std::lock_guard guard(lock_);
    ++s->holders;
}

// When the last holder lets go, the idle clock starts; sweep ends the session once grace_ms passes
// without a new hold.
void session_registry::release(const std::shared_ptr<session>& s, std::int64_t now_ms) {
    std::lock_guard guard(lock_);
    if (--s->holders == 0) s->idle_since_ms = now_ms;
}

// Decides admission without changing anything; a result of waiting means the stream is admitted.
attach_result session_registry::refusal_locked(const session& s, side which,
                                              bool key_proven) const {
    if (s.ended) return attach_result::ended;
    if (key_proven) return attach_result::waiting;
    // Without the key only a first client comes in by the session number:
    // nobody pushes out a side that is taken.
    if (which == side::desk) return attach_result::key_required;
    if (s.client_joined || s.ends[static_cast<int>(side::client)].lock()) {
        return attach_result::client_taken;
    }
    return attach_result::waiting;
}

attach_result session_registry::admits(const std::shared_ptr<session>& s, side which,
                                       bool key_proven) const {
    std::lock_guard guard(lock_);
    return refusal_locked(*s, which, key_proven);
}

// Admission is checked again under the same lock as the change, so a stream that admits accepted
// can still be refused here. When a side's earlier end is replaced, both old ends are closed and
// the other slot is cleared, so the new end waits for a fresh partner. Once both ends are present
// they are joined and client_joined is set, which keeps out clients without the key from then on.
attach_result session_registry::attach_stream(const std::shared_ptr<session>& s, side which,
                                              const std::shared_ptr<stream_end>& end,
                                              bool key_proven) {
    std::lock_guard guard(lock_);
    if (const auto refusal = refusal_locked(*s, which, key_proven); refusal != attach_result::waiting) {
        return refusal;
    }
    const int mine = static_cast<int>(which);
    const int other = 1 - mine;
    if (const auto earlier = s->ends[mine].lock(); earlier && earlier != end) {
        // A side handshakes again before the relay saw its old stream break.
        earlier->close_stream("replaced by a new stream of the same side");
        if (const auto partner = s->ends[other].lock()) {
            partner->close_stream("its partner's stream was replaced");
        }
        s->ends[other].reset();
    }
    s->ends[mine] = end;
    const auto partner = s->ends[other].lock();
    if (!partner) return attach_result::waiting;
    partner->join(end);
    end->join(partner);
    s->client_joined = true;
    return attach_result::joined;
}

// The slot is cleared only if it still holds this end, so a replaced end that leaves late does not
// drop its successor.
void session_registry::detach_stream(const std::shared_ptr<session>& s, side which,
                                     const stream_end* end) {
    std::lock_guard guard(lock_);
    auto& slot = s->ends[static_cast<int>(which)];
    if (slot.lock().get() == end) slot.reset();
}

// Only map entries that point to this very session are erased, so a newer session that has taken
// the number or id stays. The counts fall only for sessions that were counted.
void session_registry::remove_locked(const std::shared_ptr<session>& s) {
    if (const auto found = by_number_.find(s->number); found != by_number_.end() && found->second == s) {
        by_number_.erase(found);
    }
    if (const auto found = by_id_.find(s->id); found != by_id_.end() && found->second == s) {
        by_id_.erase(found);
    }
    if (!s->counted) return;
    count_down(per_address_, s->owner.address);
    if (!s->owner.account.empty()) count_down(per_account_, s->owner.account);
}

// Marks the session ended and removes it without closing its streams, unlike end_locked; a second
// call does nothing.
void session_registry::retire(const std::shared_ptr<session>& s) {
    std::lock_guard guard(lock_);
    if (s->ended) return;
    s->ended = true;
    remove_locked(s);
}

// ended is set first, so a repeat call returns at once. Every end leaves the pipe before any end
// is closed with `why`, and each slot is then cleared.
void session_registry::end_locked(const std::shared_ptr<session>& s, const char* why) {
    if (s->ended) return;
    s->ended = true;
    for (const auto& slot : s->ends) {
        if (const auto end = slot.lock()) end->leave_pipe();
    }
    for (auto& slot : s->ends) {
        if (const auto end = slot.lock()) end->close_stream(why);
        slot.reset();
    }
    remove_locked(s);
}

// Expired sessions are gathered first and ended after the loop, because end_locked erases from
// by_number_ while the loop walks it. With grace_ms at 30000, a session without holders that went
// idle at 100000 expires at now 130000. A lifetime_ms of 0 or below turns the age limit off.
std::vector<std::string> session_registry::sweep(std::int64_t now_ms, std::int64_t grace_ms,
                                                 std::int64_t unjoined_ms,
                                                 std::int64_t lifetime_ms) {
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<session>> expired;
    for (const auto& [number, s] : by_number_) {
        const bool abandoned = s->holders == 0 && now_ms - s->idle_since_ms >= grace_ms;
        const bool never_joined = !s->client_joined && now_ms - s->created_ms >= unjoined_ms;
        const bool too_old = lifetime_ms > 0 && now_ms - s->created_ms >= lifetime_ms;
        if (abandoned || never_joined || too_old) expired.push_back(s);
    }
    std::vector<std::string> ids;
    for (const auto& s : expired) {
        ids.push_back(s->id);
        end_locked(s, "the session expired");
    }
    return ids;
}

std::size_t session_registry::size() const {
    std::lock_guard guard(lock_);
    return by_number_.size();
}

}  // namespace relay
