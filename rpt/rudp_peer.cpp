#include "rpt/rudp_peer.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "rpt/rudp_window.h"

namespace mirn {
namespace {

// The cumulative ACK range reaches this many numbers back from the last one
// received in order: more than a peer with the same limits can hold unacknowledged
// (its window plus our out-of-order bound), yet short enough that a peer that
// walks every number of a range does little work.
constexpr std::int64_t cumulative_span_factor = 4;

// The tail loss probe waits at least this long: a few of the engine's timer
// periods, so that an acknowledgement on its way is not taken for lost.
constexpr std::int64_t min_probe_us = 10'000;
// Probes before the retransmission timer decides: with a tenth of the
// datagrams lost each way, three probes all fail about once in a thousand.
constexpr int max_probes = 3;

// How long a gap may stay open before the receiver names it again: two of
// the engine's timer periods, far below the retransmission timer's least.
constexpr std::int64_t nack_repeat_us = 10'000;

// A datagram named in a NACK goes again at once the first time; after that
// only when its last transmission is at least this old (and at least a
// smoothed round trip): the NACKs that follow before the resent one can
// arrive name it again.
constexpr std::int64_t min_resend_gap_us = 2'000;

}  // namespace

rudp_peer::rudp_peer(std::uint64_t id, udp_address address, udp_address outer,
                     const rudp_limits& limits, std::int64_t now)
    : id_(id),
      address_(address),
      outer_(outer),
      limits_(limits),
      congestion_(limits.max_window),
      rto_(limits.initial_rto_us),
      last_heard_(now) {}

void rudp_peer::queue(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), max_payload_size);
        unsent_.emplace_back(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
}

std::int64_t rudp_peer::window_edge() const {
    const std::size_t room = std::min(limits_.max_out_of_order, room_ / max_payload_size);
    return expected_ + static_cast<std::int64_t>(room);
}

std::vector<seq_range> rudp_peer::ack_ranges(std::size_t limit) const {
    std::vector<seq_range> ranges;
    const std::size_t own = limit - 1;  // the window takes the last place
    if (expected_ > 0) {
        const auto span = static_cast<std::int64_t>(limits_.max_window) * cumulative_span_factor;
        ranges.push_back({std::max<std::int64_t>(0, expected_ - span), expected_ - 1});
    }
    for (const auto& [sequence, payload] : out_of_order_) {
        if (!ranges.empty() && ranges.back().last + 1 == sequence) {
            ranges.back().last = sequence;
        } else if (ranges.size() < own) {
            ranges.push_back({sequence, sequence});
        } else {
            break;
        }
    }
    // The last range may have grown past the bound only by extension.
    if (ranges.size() > own) ranges.resize(own);
    ranges.push_back(window_range(window_edge()));
    return ranges;
}

std::vector<seq_range> rudp_peer::nack_ranges() const {
    std::vector<seq_range> ranges;
    if (nack_expected_ && out_of_order_.empty()) ranges.push_back({expected_, expected_});
    std::int64_t from = expected_;
    for (const auto& [sequence, payload] : out_of_order_) {
        if (sequence > from) {
            if (ranges.size() == ranges_that_fit(0)) break;
            ranges.push_back({from, sequence - 1});
        }
        from = sequence + 1;
    }
    return ranges;
}

std::string rudp_peer::data_datagram(std::int64_t sequence, const std::string& payload,
                                     std::int64_t now) {
    const std::vector<seq_range> acks = ack_ranges(ranges_that_fit(payload.size()));
    announced_edge_ = acks.back().first - window_mark;
    std::string bytes = encode_data_datagram(id_, sequence, acks, nack_ranges(), payload);
    ack_due_ = false;
    nack_expected_ = false;
    last_ack_sent_ = now;
    return bytes;
}

void rudp_peer::send_one(std::int64_t sequence, sent_datagram& d, std::int64_t now,
                         std::vector<std::string>& out) {
    if (d.transmissions > 0) ++resent_;
    ++d.transmissions;
    d.sent_at = now;
    out.push_back(data_datagram(sequence, d.payload, now));
    if (timer_deadline_ == 0) arm_timer(now);
}

void rudp_peer::arm_timer(std::int64_t now) {
    timer_deadline_ = now + rto_;
    probe_after_ = std::min(smoothed_rtt_ < 0 ? rto_ / 2 : std::max(min_probe_us, 2 * smoothed_rtt_),
                            rto_);
    probe_deadline_ = now + probe_after_;
    probes_ = 0;
}

void rudp_peer::transmit(std::int64_t now, bool with_ack, std::vector<std::string>& out) {
    const std::size_t window = std::min(congestion_.window(), limits_.max_window);
    for (auto it = sent_.begin(); marked_ > 0 && it != sent_.end() && in_flight() < window; ++it) {
        if (!it->second.marked) continue;
        it->second.marked = false;
        --marked_;
        send_one(it->first, it->second, now, out);
    }
    // New numbers stay within a window's span of the oldest unacknowledged
    // one: the receiver keeps nothing further ahead of its gap.
    while (!unsent_.empty() && (!span_blocked() || window_probe_due()) && in_flight() < window) {
        const std::int64_t sequence = next_sequence_++;
        sent_datagram& d = sent_[sequence];
        d.payload = std::move(unsent_.front());
        unsent_.pop_front();
        send_one(sequence, d, now, out);
    }
    if (with_ack && ack_due_) {
        static const std::string no_payload;
        out.push_back(data_datagram(-1, no_payload, now));
    }
}

void rudp_peer::sample_round_trip(std::int64_t sample) {
    if (smoothed_rtt_ < 0) {
        smoothed_rtt_ = sample;
        rtt_variance_ = sample / 2;
    } else {
        rtt_variance_ = (3 * rtt_variance_ + std::llabs(smoothed_rtt_ - sample)) / 4;
        smoothed_rtt_ = (7 * smoothed_rtt_ + sample) / 8;
    }
    rto_ = std::clamp(smoothed_rtt_ + std::max<std::int64_t>(1'000, 4 * rtt_variance_),
                      limits_.min_rto_us, limits_.max_rto_us);
}

void rudp_peer::acknowledge(const seq_range& r, std::int64_t now) {
    auto it = sent_.lower_bound(r.first);
    std::size_t count = 0;
    while (it != sent_.end() && it->first <= r.last) {
        // Karn: only a datagram sent once gives an unambiguous round trip.
        if (it->second.transmissions == 1) sample_round_trip(now - it->second.sent_at);
        if (it->second.marked) --marked_;
        it = sent_.erase(it);
        ++count;
    }
    if (count == 0) return;
    congestion_.acknowledged(count);
    timeouts_ = 0;
    if (sent_.empty()) {
        timer_deadline_ = 0;
    } else {
        arm_timer(now);
    }
}

void rudp_peer::mark(sent_datagram& d) {
    if (d.marked) return;
    d.marked = true;
    ++marked_;
}

std::int64_t rudp_peer::resend_gap() const {
    return std::max(min_resend_gap_us, smoothed_rtt_ < 0 ? 0 : smoothed_rtt_ + smoothed_rtt_ / 4);
}

std::int64_t rudp_peer::span_end() const {
    const std::int64_t own =
        (sent_.empty() ? next_sequence_ : sent_.begin()->first) +
        static_cast<std::int64_t>(std::min(limits_.max_window, limits_.max_out_of_order));
    return peer_edge_ < 0 ? own : std::min(own, peer_edge_);
}

bool rudp_peer::window_probe_due() const {
    return sent_.empty() && peer_edge_ >= 0 && next_sequence_ >= peer_edge_;
}

void rudp_peer::take_window(const seq_range& r) {
    const std::optional<std::int64_t> edge = window_edge_of(r);
    if (!edge) return;
    // Announcements may arrive out of order; a window never shrinks.
    peer_edge_ = std::max(peer_edge_, *edge);
    // A peer whose window is closed below our oldest unacknowledged number
    // answers, but cannot acknowledge it: it is slow, not gone.
    if (!sent_.empty() && peer_edge_ <= sent_.begin()->first) timeouts_ = 0;
}

bool rudp_peer::span_blocked() const { return next_sequence_ >= span_end(); }

void rudp_peer::resend_named(const seq_range& r, std::int64_t now) {
    const std::int64_t gap = resend_gap();
    for (auto it = sent_.lower_bound(r.first); it != sent_.end() && it->first <= r.last; ++it) {
        const sent_datagram& d = it->second;
        if (d.marked || (d.transmissions > 1 && now - d.sent_at < gap)) continue;
        congestion_.lost();
        mark(it->second);
    }
}

void rudp_peer::receive_payload(std::int64_t sequence, std::string& payload,
                                const std::function<bool(std::string&)>& deliver) {
    if (sequence < expected_) {
        ack_due_ = true;  // a duplicate: the peer missed our acknowledgement
        return;
    }
    if (sequence > expected_) {
        const bool beyond = sequence - expected_ > static_cast<std::int64_t>(limits_.max_out_of_order);
        if (!beyond) out_of_order_.try_emplace(sequence, std::move(payload));
        ack_due_ = true;
        return;
    }
    if (!deliver(payload)) {
        // No room: it comes again. The acknowledgement tells the sender
        // that the window is closed.
        starved_ = true;
        ack_due_ = true;
        return;
    }
    ++expected_;
    ack_due_ = true;
    for (auto it = out_of_order_.begin(); it != out_of_order_.end() && it->first == expected_;) {
        if (!deliver(it->second)) break;
        it = out_of_order_.erase(it);
        ++expected_;
    }
}

void rudp_peer::take(rudp_datagram& d, std::int64_t now,
                     const std::function<bool(std::string&)>& deliver) {
    last_heard_ = now;
    for (const seq_range& r : d.acks) {
        if (r.first >= window_mark) {
            take_window(r);
        } else {
            acknowledge(r, now);
        }
    }
    for (const seq_range& r : d.nacks) resend_named(r, now);
    if (d.sequence < 0) return;
    receive_payload(d.sequence, d.payload, deliver);
}

void rudp_peer::repeat_nacks(std::int64_t now) {
    if (!out_of_order_.empty() && now - last_ack_sent_ >= nack_repeat_us) ack_due_ = true;
}

void rudp_peer::resume() {
    const std::int64_t edge = window_edge();
    if (edge > announced_edge_ && 2 * (announced_edge_ - expected_) <= edge - expected_) {
        ack_due_ = true;
    }
    if (!starved_) return;
    starved_ = false;
    nack_expected_ = true;
    ack_due_ = true;
}

bool rudp_peer::run_timer(std::int64_t now) {
    if (sent_.empty()) {
        timer_deadline_ = 0;
        return true;
    }
    if (timer_deadline_ == 0) return true;
    if (now < timer_deadline_) {
        // New data waits for the oldest datagram: it goes again once a
        // round trip has passed without its acknowledgement.
        sent_datagram& oldest = sent_.begin()->second;
        if (!unsent_.empty() && !oldest.marked && span_blocked() &&
            now - oldest.sent_at >= resend_gap()) {
            mark(oldest);
        }
        if (probes_ < max_probes && now >= probe_deadline_) {
            ++probes_;
            probe_after_ *= 2;
            probe_deadline_ = now + probe_after_;
            mark(std::prev(sent_.end())->second);
        }
        return true;
    }
    ++timer_expiries_;
    if (++timeouts_ > limits_.max_timeouts) return false;
    for (auto& [sequence, d] : sent_) mark(d);
    congestion_.timed_out();
    rto_ = std::min(rto_ * 2, limits_.max_rto_us);
    timer_deadline_ = now + rto_;
    return true;
}

}  // namespace mirn
