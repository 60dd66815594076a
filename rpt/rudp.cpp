/*
 * Runs the connection layer of reliable UDP. It decodes each datagram, handles the SYN, SYN+ACK,
 * SYN+RST and RST exchanges that create and end connections, and hands data datagrams to the
 * matching rudp_peer. attempts_ holds connection attempts by attempt number, and attempt_ids_ maps
 * every id an attempt has sent back to that number; peers_ holds live connections by id. Output
 * goes through datagram_out, and every event reaches the owner through rudp_sink. flush_acks sends
 * acknowledgements owed after receive, and tick drives SYN repeats, deadlines, idle limits and
 * retransmission.
 */
#include "rpt/rudp.h"

#include <chrono>
#include <utility>
#include <vector>

#include "core/exception.h"
#include "core/format.h"
#include "core/log.h"

namespace mirn {

// The steady clock is used, so deadlines do not move when the wall clock is set.
std::int64_t rudp_now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

rudp::rudp(datagram_out& out, rudp_sink& sink, rudp_limits limits,
           std::function<std::uint64_t()> new_id)
    : out_(out), sink_(sink), limits_(limits), new_id_(std::move(new_id)) {}

void rudp::log(const std::string& text) const { mirn::log({"RUDP"}, text); }

void rudp::send_control(const udp_address& to, int flags, std::uint64_t id,
                        const udp_address& address) {
    rudp_datagram d;
    d.flags = flags;
    d.id = id;
    d.address = address;
    out_.send_datagram(to, encode_datagram(d));
}

const rudp_peer* rudp::client(std::uint64_t id) const {
    const auto it = peers_.find(id);
    return it == peers_.end() ? nullptr : it->second.get();
}

// The peer is moved to removed_ instead of being destroyed, so a reference still in use higher up,
// such as p in on_data, stays valid.
void rudp::forget(std::map<std::uint64_t, std::unique_ptr<rudp_peer>>::iterator it) {
    acks_owed_.erase(it->first);
    removed_.push_back(std::move(it->second));
    peers_.erase(it);
}

void rudp::receive(std::string_view bytes, const udp_address& from, std::int64_t now) {
    const call_scope scope(*this);
    std::optional<rudp_datagram> d = decode_datagram(bytes);
    if (!d) {
        // Undecodable datagrams are only counted, never answered.
        ++malformed_;
        return;
    }
    // Flags must match exactly. SYN with both ACK and RST goes to on_stray, which ignores it
    // because RST is set.
    switch (d->flags) {
        case rudp_flags::syn: on_syn(*d, from, now); break;
        case rudp_flags::syn | rudp_flags::ack: on_syn_ack(*d, from, now); break;
        case rudp_flags::syn | rudp_flags::rst: on_syn_rst(*d, from, now); break;
        case rudp_flags::rst: on_rst(*d, from); break;
        case 0: on_data(*d, from, now); break;
        default: on_stray(*d, from); break;
    }
}

void rudp::on_syn(const rudp_datagram& d, const udp_address& from, std::int64_t now) {
    const std::string who = udp_address_text(from);
    log((format("SYN received %1% from %2%...") % d.id % who).str());
    if (const auto it = peers_.find(d.id); it != peers_.end()) {
        // The same SYN again (a duplicate, or our SYN+ACK was lost): answer it
        // again rather than break the connection it made.
        if (it->second->address() == from) {
            log("... repeated SYN, replying with SYN+ACK again");
            send_control(from, rudp_flags::syn | rudp_flags::ack, d.id, from);
            return;
        }
    }
    // An id already used, by a connection from another address or by one of this side's own
    // attempts, is refused so the two cannot be confused.
    if (peers_.count(d.id) != 0 || attempt_ids_.count(d.id) != 0) {
        log("... ID clash, replying with SYN+RST");
        send_control(from, rudp_flags::syn | rudp_flags::rst, d.id);
        return;
    }
    // max_clients_ of 0 means no limit.
    if (max_clients_ != 0 && peers_.size() >= max_clients_) {
        log("... too many peers, replying with SYN+RST");
        send_control(from, rudp_flags::syn | rudp_flags::rst, d.id);
        return;
    }
    log((format("... accepted new client, outer address: %1%") % who).str());
    // The SYN+ACK carries the sender's address as seen here, and the connecting side logs it as
    // its outer address.
    send_control(from, rudp_flags::syn | rudp_flags::ack, d.id, from);
    // The client exists before peer_added is called, so the sink may remove it at once, as rptRUDP
    // does.
    make_client(d.id, from, from, now);
    sink_.peer_added(d.id, from);
}

std::map<std::uint64_t, rudp::attempt>::iterator rudp::attempt_of(std::uint64_t id,
                                                                  const udp_address& from) {
    const auto by_id = attempt_ids_.find(id);
    if (by_id == attempt_ids_.end()) return attempts_.end();
    const auto it = attempts_.find(by_id->second);
    // An answer from an address other than the attempt's target does not match, even if its id is
    // known.
    if (it == attempts_.end() || !(it->second.target == from)) return attempts_.end();
    return it;
}

void rudp::on_syn_ack(const rudp_datagram& d, const udp_address& from, std::int64_t now) {
    const std::string who = udp_address_text(from);
    log((format("SYN+ACK received %1% from %2%...") % d.id % who).str());
    if (const auto peer = peers_.find(d.id); peer != peers_.end() && peer->second->address() == from) {
        // A duplicate of the answer that made this connection: resetting it
        // would end the connection it made.
        log("... repeated SYN+ACK of a connection, ignoring");
        return;
    }
    const auto it = attempt_of(d.id, from);
    // A known id in peers_ here means a connection from another address, so that SYN+ACK gets RST
    // too.
    if (it == attempts_.end() || peers_.count(d.id) != 0) {
        log("... no such connection attempt, replying with RST");
        send_control(from, rudp_flags::rst, d.id);
        return;
    }
    log((format("... ok, connection success, outer address: %1%") % udp_address_text(d.address))
            .str());
    // The answered SYN's id becomes the connection id. end_attempt then retires the attempt's
    // other ids.
    make_client(d.id, from, d.address, now);
    end_attempt(it, d.id);
}

void rudp::on_syn_rst(const rudp_datagram& d, const udp_address& from, std::int64_t now) {
    log((format("SYN+RST received %1% from %2%...") % d.id % udp_address_text(from)).str());
    const auto it = attempt_of(d.id, from);
    if (it == attempts_.end()) {
        log("... no such connection attempt, ignoring");
        return;
    }
    log("... ok, resetting connection attempt");
    it->second.ids.erase(d.id);
    attempt_ids_.erase(d.id);
    // The refused id is dropped, and while resets stay within max_resets a new SYN with a fresh id
    // goes out at once. With max_resets 3, the fourth refusal waits for tick's next_syn.
    if (++it->second.resets <= limits_.max_resets) send_syn(it->first, it->second, now);
}

void rudp::on_rst(const rudp_datagram& d, const udp_address& from) {
    log((format("RST received %1% from %2%...") % d.id % udp_address_text(from)).str());
    const auto it = peers_.find(d.id);
    if (it == peers_.end() || !(it->second->address() == from)) {
        log("... no such connection, ignoring");
        return;
    }
    log("... ok, connection is broken");
    // The connection is forgotten before peer_removed, so the sink no longer finds it in peers_.
    forget(it);
    sink_.peer_removed(d.id, "the peer reset the connection");
}

void rudp::on_data(rudp_datagram& d, const udp_address& from, std::int64_t now) {
    const auto it = peers_.find(d.id);
    if (it == peers_.end() || !(it->second->address() == from)) {
        log((format("stray data packet %1% from %2%, replying with RST") % d.id %
             udp_address_text(from)).str());
        send_control(from, rudp_flags::rst, d.id);
        return;
    }
    rudp_peer& p = *it->second;
    const std::uint64_t id = d.id;
    p.take(d, now, [this, id](std::string& payload) { return sink_.peer_received(id, payload); });
    // The sink may have removed the peer.
    if (peers_.count(id) == 0) return;
    // What the acknowledgements let go leaves with the batch's flush.
    acks_owed_.insert(id);
}

void rudp::on_stray(const rudp_datagram& d, const udp_address& from) {
    log((format("stray packet %1% with flags %2% from %3%...") % d.id % d.flags %
         udp_address_text(from)).str());
    // RST is never answered with RST, so two sides cannot bounce resets back and forth.
    if ((d.flags & rudp_flags::rst) != 0) {
        log("... RST flag is set, ignoring");
        return;
    }
    log("... replying with RST");
    send_control(from, rudp_flags::rst, d.id);
}

void rudp::flush_acks(std::int64_t now) {
    const call_scope scope(*this);
    // The owed set is swapped out first, so ids added during pump wait for the next flush.
    const std::set<std::uint64_t> owed = std::exchange(acks_owed_, {});
    for (const std::uint64_t id : owed) {
        const auto it = peers_.find(id);
        if (it != peers_.end()) pump(*it->second, now, true);
    }
}

void rudp::pump(rudp_peer& p, std::int64_t now, bool with_ack) {
    // peer_ready fires only when a non-empty queue becomes empty, not on every pump.
    const bool had_queue = !p.queue_empty();
    p.set_room(sink_.peer_room(p.id()));
    std::vector<std::string> datagrams;
    p.transmit(now, with_ack, datagrams);
    const udp_address to = p.address();
    const std::uint64_t id = p.id();
    if (!datagrams.empty()) out_.send_datagrams(to, datagrams, p.low_loss());
    if (had_queue && p.queue_empty()) sink_.peer_ready(id);
}

void rudp::send(std::uint64_t id, std::string_view bytes, std::int64_t now) {
    const auto it = peers_.find(id);
    // An unknown id throws before anything changes, and empty bytes return without pumping.
    if (it == peers_.end()) MIRN_THROW_LOCATION("mirn::rudp_client::send");
    const call_scope scope(*this);
    rudp_peer& p = *it->second;
    if (bytes.empty()) return;
    p.queue(bytes);
    pump(p, now, false);
}

void rudp::resume(std::uint64_t id, std::int64_t now) {
    const auto it = peers_.find(id);
    if (it == peers_.end()) return;
    const call_scope scope(*this);
    it->second->set_room(sink_.peer_room(id));
    it->second->resume();
    pump(*it->second, now, true);
}

rudp_peer& rudp::make_client(std::uint64_t id, const udp_address& address,
                             const udp_address& outer, std::int64_t now) {
    // Callers check peers_ first. A duplicate id here throws instead of replacing a live peer.
    if (peers_.count(id) != 0) MIRN_THROW_LOCATION("mirn::rudp::make_client");
    auto& slot = peers_[id];
    slot = std::make_unique<rudp_peer>(id, address, outer, limits_, now);
    return *slot;
}

void rudp::remove_client(std::uint64_t id, const std::string& why) {
    const auto it = peers_.find(id);
    if (it == peers_.end()) return;
    const call_scope scope(*this);
    const rudp_peer& p = *it->second;
    log((format("connection %1% ends: %2% (resent %3% datagrams, window %4%, timer %5% ms, "
                "timer expiries %6%)") %
         id % why % p.resent() % p.window() % (p.rto() / 1000) % p.timer_expiries()).str());
    // RST goes out before the peer is forgotten, so the other side learns of the end.
    send_control(p.address(), rudp_flags::rst, id);
    forget(it);
    sink_.peer_removed(id, why);
}

std::uint64_t rudp::unused_id() const {
    // Draws until new_id_ gives an id used by no connection and no attempt.
    for (;;) {
        const std::uint64_t id = new_id_();
        if (peers_.count(id) == 0 && attempt_ids_.count(id) == 0) return id;
    }
}

void rudp::send_syn(std::uint64_t number, attempt& a, std::int64_t now) {
    const std::uint64_t id = unused_id();
    a.ids.insert(id);
    attempt_ids_[id] = number;
    // Each SYN takes a new id. With syn_interval_us of 1 000 000 and a 3 s deadline, SYNs go at 0,
    // 1 and 2 s, and tick ends the attempt at 3 s.
    a.next_syn = now + limits_.syn_interval_us;
    send_control(a.target, rudp_flags::syn, id, a.target);
}

std::uint64_t rudp::connect(const udp_address& target, std::int64_t deadline, std::int64_t now) {
    const std::uint64_t number = next_attempt_++;
    attempt& a = attempts_[number];
    a.target = target;
    a.deadline = deadline;
    send_syn(number, a, now);
    return number;
}

void rudp::end_attempt(std::map<std::uint64_t, attempt>::iterator it,
                       std::optional<std::uint64_t> id) {
    // Every id the attempt used is retired: a late answer to one of them is
    // then a stray and gets RST, which frees what the other side made for it.
    for (const std::uint64_t used : it->second.ids) attempt_ids_.erase(used);
    const std::uint64_t number = it->first;
    attempts_.erase(it);
    sink_.attempt_ended(number, id);
}

// Unlike end_attempt, this drops the attempt without telling the sink.
void rudp::abandon(std::uint64_t number) {
    const auto it = attempts_.find(number);
    if (it == attempts_.end()) return;
    for (const std::uint64_t used : it->second.ids) attempt_ids_.erase(used);
    attempts_.erase(it);
}

void rudp::tick(std::int64_t now) {
    const call_scope scope(*this);
    for (auto it = attempts_.begin(); it != attempts_.end();) {
        // The iterator moves on before end_attempt may erase the current entry.
        const auto current = it++;
        if (now >= current->second.deadline) {
            log((format("connection attempt to %1% timed out") %
                 udp_address_text(current->second.target)).str());
            end_attempt(current, std::nullopt);
        } else if (now >= current->second.next_syn) {
            send_syn(current->first, current->second, now);
        }
    }
    // Dead peers are collected first and removed after the walk, because remove_client erases from
    // peers_.
    std::vector<std::pair<std::uint64_t, std::string>> gone;
    for (auto& [id, p] : peers_) {
        // An idle_us of 0 or below turns the silence check off.
        if (limits_.idle_us > 0 && now - p->last_heard() > limits_.idle_us) {
            gone.emplace_back(id, "the peer was silent too long");
        } else if (!p->run_timer(now)) {
            gone.emplace_back(id, "the peer acknowledged nothing for too long");
        }
    }
    for (const auto& [id, why] : gone) remove_client(id, why);
    // Sink calls made by pump may remove peers: walk a copy of the ids.
    std::vector<std::uint64_t> ids;
    for (const auto& entry : peers_) ids.push_back(entry.first);
    for (const std::uint64_t id : ids) {
        const auto it = peers_.find(id);
        if (it == peers_.end()) continue;
        it->second->repeat_nacks(now);
        pump(*it->second, now, true);
    }
}

}  // namespace mirn
