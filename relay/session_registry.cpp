#include "relay/session_registry.h"

#include <random>

#include "rpt/form_encoding.h"
#include "rpt/session_request.h"

namespace relay {
namespace {

constexpr int session_numbers = 65536;

bool equal_in_constant_time(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

}  // namespace

std::string random_session_key() {
    std::random_device device;  // the kernel's generator
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = device();
        for (int i = 0; i < 8; ++i, bits >>= 4) key += digits[bits & 0xF];
    }
    return key;
}

std::shared_ptr<session> session_registry::create(std::int64_t now_ms) {
    auto created = std::make_shared<session>();
    created->key = random_session_key();
    created->digest_line = mirn::form_encode(mirn::session_key_digest(created->key));
    created->created_ms = now_ms;
    created->holders = 1;
    std::lock_guard guard(lock_);
    if (by_number_.size() >= session_numbers) return nullptr;
    // Numbers are handed out from a random start so that they do not tell how
    // many sessions there were.
    if (by_number_.empty()) next_probe_ = static_cast<int>(std::random_device()() % session_numbers);
    while (by_number_.count(next_probe_)) next_probe_ = (next_probe_ + 1) % session_numbers;
    created->number = static_cast<std::uint16_t>(next_probe_);
    next_probe_ = (next_probe_ + 1) % session_numbers;
    created->second = next_second_++;
    if (next_second_ == 0) next_second_ = 1;
    created->id = std::to_string(created->number) + ":" + std::to_string(created->second);
    created->id_line = mirn::form_encode(created->id);
    by_number_[created->number] = created;
    by_id_[created->id] = created;
    return created;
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

std::shared_ptr<session> session_registry::find_by_id_and_key(const std::string& id,
                                                              const std::string& key) const {
    auto found = find_by_id(id);
    return found && equal_in_constant_time(found->key, key) ? found : nullptr;
}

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

void session_registry::release(const std::shared_ptr<session>& s, std::int64_t now_ms) {
    std::lock_guard guard(lock_);
    if (--s->holders == 0) s->idle_since_ms = now_ms;
}

attach_result session_registry::attach_stream(const std::shared_ptr<session>& s, side which,
                                     const std::shared_ptr<stream_end>& end) {
    std::lock_guard guard(lock_);
    if (s->ended) return attach_result::ended;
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
    return attach_result::joined;
}

void session_registry::detach_stream(const std::shared_ptr<session>& s, side which,
                                     const stream_end* end) {
    std::lock_guard guard(lock_);
    auto& slot = s->ends[static_cast<int>(which)];
    if (slot.lock().get() == end) slot.reset();
}

void session_registry::retire(const std::shared_ptr<session>& s) {
    std::lock_guard guard(lock_);
    if (s->ended) return;
    s->ended = true;
    by_number_.erase(s->number);
    by_id_.erase(s->id);
}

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
    by_number_.erase(s->number);
    by_id_.erase(s->id);
}

std::vector<std::string> session_registry::sweep(std::int64_t now_ms, std::int64_t grace_ms,
                                                 std::int64_t lifetime_ms) {
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<session>> expired;
    for (const auto& [number, s] : by_number_) {
        const bool abandoned = s->holders == 0 && now_ms - s->idle_since_ms >= grace_ms;
        const bool too_old = lifetime_ms > 0 && now_ms - s->created_ms >= lifetime_ms;
        if (abandoned || too_old) expired.push_back(s);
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
