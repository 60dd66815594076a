#pragma once
// Two reliable-UDP engines joined by a fake network that the test drives: each
// datagram an engine sends waits in a queue until the test delivers, drops,
// duplicates or reorders it. Time is a number the test moves.

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rpt/rudp.h"

namespace rudp_test {

inline const mirn::udp_address desk_address{0x0A000001, 4000};
inline const mirn::udp_address relay_address{0x0A000002, 7615};

// One engine with its recorded output and what its sink was told.
class endpoint : public mirn::datagram_out, public mirn::rudp_sink {
public:
    endpoint(mirn::udp_address self, mirn::rudp_limits limits, std::uint64_t first_id)
        : self_(self), engine(*this, *this, limits, [this] { return next_id_++; }), next_id_(first_id) {}

    void send_datagram(const mirn::udp_address& to, const std::string& datagram) override {
        outbox.push_back({to, datagram});
    }
    void peer_added(std::uint64_t id, const mirn::udp_address&) override { added.push_back(id); }
    void attempt_ended(std::uint64_t, std::optional<std::uint64_t> id) override {
        ended = true;
        connected_id = id;
    }
    void peer_removed(std::uint64_t id, const std::string&) override { removed.push_back(id); }
    bool peer_received(std::uint64_t, std::string& payload) override {
        if (room == 0) {
            ++refused;
            return false;
        }
        --room;
        received += payload;
        pieces.push_back(payload);
        return true;
    }
    void peer_ready(std::uint64_t) override { ++ready_count; }
    // `room` counts payloads: as many full ones fit.
    std::size_t peer_room(std::uint64_t) override {
        return room == SIZE_MAX ? SIZE_MAX : room * mirn::max_payload_size;
    }

    const mirn::udp_address& self() const { return self_; }

    // What it sent to `to`, in order.
    struct sent {
        mirn::udp_address to;
        std::string bytes;
    };

private:
    mirn::udp_address self_;

public:
    std::deque<sent> outbox;
    mirn::rudp engine;
    std::uint64_t next_id_;
    std::vector<std::uint64_t> added;
    std::vector<std::uint64_t> removed;
    bool ended = false;
    std::optional<std::uint64_t> connected_id;
    std::string received;
    std::vector<std::string> pieces;
    std::size_t room = SIZE_MAX;  // payloads the sink takes
    int refused = 0;              // payloads it refused for want of room
    int ready_count = 0;
};

// How the network treats each datagram, in percent, from a seeded generator.
struct impairment {
    int drop = 0;
    int duplicate = 0;
    int reorder = 0;
};

class link {
public:
    explicit link(mirn::rudp_limits limits = {}, std::uint32_t seed = 1)
        : desk(desk_address, limits, 1000), relay(relay_address, limits, 5000), random_(seed) {}

    // Carries every waiting datagram of both sides once, impaired; the
    // receivers then flush their acknowledgements. Returns how many moved.
    std::size_t carry(const impairment& how = {}) {
        std::size_t moved = carry_from(desk, relay, how) + carry_from(relay, desk, how);
        desk.engine.flush_acks(now);
        relay.engine.flush_acks(now);
        return moved;
    }
    // Carries until both sides of connection `id_` have nothing queued or in
    // flight, moving time by a millisecond a round (by 50 when nothing moved,
    // so the timers come due) and running both timers; at most `rounds` rounds.
    void settle(const impairment& how = {}, int rounds = 10000) {
        for (int i = 0; i < rounds; ++i) {
            const std::size_t moved = carry(how);
            now += moved == 0 ? 50'000 : 1'000;
            desk.engine.tick(now);
            relay.engine.tick(now);
            if (moved == 0 && desk.outbox.empty() && relay.outbox.empty() && held_.empty() &&
                idle(desk) && idle(relay)) {
                return;
            }
        }
    }
    // The desk connects to the relay without impairment; returns the id.
    std::uint64_t connect() {
        desk.engine.connect(relay_address, now + 10'000'000, now);
        for (int i = 0; i < 4 && !desk.ended; ++i) carry();
        id_ = desk.connected_id.value_or(0);
        return id_;
    }

    endpoint desk;
    endpoint relay;
    std::int64_t now = 1'000'000;

private:
    bool idle(const endpoint& e) const {
        const mirn::rudp_peer* p = e.engine.client(id_);
        return p == nullptr || (p->settled() && !p->ack_due());
    }
    bool chance(int percent) {
        return percent > 0 && std::uniform_int_distribution<int>(0, 99)(random_) < percent;
    }
    std::size_t carry_from(endpoint& from, endpoint& to, const impairment& how) {
        std::deque<endpoint::sent> batch = std::exchange(from.outbox, {});
        // A datagram held back one round arrives after later ones.
        for (auto& held : std::exchange(held_, {})) {
            if (held.first == &to) to.engine.receive(held.second, from.self(), now);
            else held_.push_back(std::move(held));
        }
        for (auto& d : batch) {
            if (chance(how.drop)) continue;
            if (chance(how.reorder)) {
                held_.emplace_back(&to, d.bytes);
                continue;
            }
            to.engine.receive(d.bytes, from.self(), now);
            if (chance(how.duplicate)) to.engine.receive(d.bytes, from.self(), now);
        }
        return batch.size();
    }

    std::uint64_t id_ = 0;
    std::mt19937 random_;
    std::vector<std::pair<endpoint*, std::string>> held_;
};

}  // namespace rudp_test
