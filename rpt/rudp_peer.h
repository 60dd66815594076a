#pragma once
// The reliability of one reliable-UDP connection: what was sent and not yet
// acknowledged, what arrived ahead of a gap, the acknowledgements owed, the
// round-trip estimate with its retransmission timer, and the congestion
// window. It builds datagrams; the engine (rpt/rudp.h) sends them.
//
// Beyond resending what the peer names in a NACK, it sends ACK-only
// datagrams (sequence -1), a cumulative ACK range in each of them, resends
// on an expired timer (with back-off), keeps at most a window of datagrams
// in flight and a bounded out-of-order buffer. Every acknowledgement carries
// a receive window (rpt/rudp_window.h): the first number beyond what the
// receiver's room and out-of-order bound can take; a sender that knows the
// peer's window sends nothing beyond it but a single probe while nothing is
// in flight. Not synchronised: the engine serialises its calls.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rpt/rudp_congestion.h"
#include "rpt/rudp_datagram.h"
#include "rpt/rudp_limits.h"

namespace mirn {

class rudp_peer {
public:
    rudp_peer(std::uint64_t id, udp_address address, udp_address outer, const rudp_limits& limits,
              std::int64_t now);

    std::uint64_t id() const { return id_; }
    const udp_address& address() const { return address_; }
    const udp_address& outer() const { return outer_; }
    std::int64_t last_heard() const { return last_heard_; }

    // Queues `bytes` for sending, cut into datagrams of at most
    // max_payload_size bytes.
    void queue(std::string_view bytes);
    // Nothing waits to be sent for the first time.
    bool queue_empty() const { return unsent_.empty(); }
    std::size_t in_flight() const { return sent_.size() - marked_; }
    // Everything given to send was acknowledged.
    bool settled() const { return unsent_.empty() && sent_.empty(); }

    // Appends to `out` what may leave now: datagrams marked for resending,
    // then new ones while the window has room; and, with `with_ack`, an
    // ACK-only datagram when an acknowledgement is owed and nothing else
    // carried it.
    void transmit(std::int64_t now, bool with_ack, std::vector<std::string>& out);

    // Takes a data datagram of this peer: applies its ACK and NACK ranges,
    // then its payload (taken from `d`). In-order payloads go to `deliver`, which returns false
    // when the receiver has no room (the datagram is then dropped unacknowledged
    // and comes again).
    void take(rudp_datagram& d, std::int64_t now,
              const std::function<bool(std::string&)>& deliver);

    // Bytes the receiver of this peer's payloads can take now; the engine
    // sets it before each transmit and resume.
    void set_room(std::size_t bytes) { room_ = bytes; }
    // The receiver's room grew. After a refused payload, the next
    // acknowledgement names the expected number in a NACK, so the peer
    // resends it at once instead of waiting for its timer; when the window
    // the peer knows is at most half the one now open, an acknowledgement
    // is owed that announces it (the peer may be waiting for it).
    void resume();
    // The first number the receiver can not take now.
    std::int64_t window_edge() const;
    // The peer's last announced window edge; -1 while it announced none (a
    // peer that does not know the window).
    std::int64_t peer_window_edge() const { return peer_edge_; }

    // Runs the timers. When nothing was acknowledged for about two round
    // trips, the newest datagram in flight goes again as a probe (a tail loss
    // probe, RFC 8985; up to max_probes, each waiting twice as long): if the acknowledgements of a window's last
    // datagrams were lost, the answer to the duplicate acknowledges them all.
    // On expiry of the retransmission timer marks every datagram in flight
    // for resending, backs off and restarts slow start. False when it has
    // expired max_timeouts times in a row: the peer is gone.
    bool run_timer(std::int64_t now);
    // An acknowledgement is owed.
    bool ack_due() const { return ack_due_; }
    // While a gap stays open, owes an acknowledgement (with its NACKs) again
    // once nack_repeat_us passed since the last one: a resent datagram that
    // was lost too is asked for again without waiting for the sender's timer,
    // even when nothing else arrives.
    void repeat_nacks(std::int64_t now);

    // Counters for tests and logs.
    std::uint64_t resent() const { return resent_; }
    std::size_t window() const { return congestion_.window(); }
    // Losses are rare enough for merged sends (rpt/rudp_congestion.h).
    bool low_loss() const { return congestion_.low_loss(); }
    std::int64_t rto() const { return rto_; }
    std::uint64_t timer_expiries() const { return timer_expiries_; }

private:
    struct sent_datagram {
        std::string payload;
        std::int64_t sent_at = 0;
        int transmissions = 0;
        bool marked = false;  // to be resent
    };

    std::string data_datagram(std::int64_t sequence, const std::string& payload, std::int64_t now);
    // At most `limit` ranges, the window's last.
    std::vector<seq_range> ack_ranges(std::size_t limit) const;
    // Takes the ranges of an ACK list that announce a window.
    void take_window(const seq_range& r);
    // The peer's window is closed and nothing is in flight: one datagram may
    // go beyond it, so that the peer answers with its window.
    bool window_probe_due() const;
    std::vector<seq_range> nack_ranges() const;
    void acknowledge(const seq_range& r, std::int64_t now);
    void resend_named(const seq_range& r, std::int64_t now);
    void mark(sent_datagram& d);
    void sample_round_trip(std::int64_t sample);
    void receive_payload(std::int64_t sequence, std::string& payload,
                         const std::function<bool(std::string&)>& deliver);
    // A datagram that was resent goes again only after this long.
    std::int64_t resend_gap() const;
    // The first number beyond a window's span of the oldest unacknowledged
    // one, and whether new data has reached it.
    std::int64_t span_end() const;
    bool span_blocked() const;
    // (Re)starts the retransmission timer and the probe.
    void arm_timer(std::int64_t now);
    void send_one(std::int64_t sequence, sent_datagram& d, std::int64_t now,
                  std::vector<std::string>& out);

    const std::uint64_t id_;
    const udp_address address_;
    const udp_address outer_;
    const rudp_limits& limits_;

    // Sending.
    std::deque<std::string> unsent_;
    std::int64_t next_sequence_ = 0;
    std::map<std::int64_t, sent_datagram> sent_;
    std::size_t marked_ = 0;
    rudp_congestion congestion_;
    std::int64_t smoothed_rtt_ = -1;
    std::int64_t rtt_variance_ = 0;
    std::int64_t rto_;
    std::int64_t timer_deadline_ = 0;  // 0: the timer is not running
    std::int64_t probe_deadline_ = 0;
    std::int64_t probe_after_ = 0;
    int probes_ = 0;  // sent since the timer was armed
    int timeouts_ = 0;
    std::uint64_t resent_ = 0;
    std::uint64_t timer_expiries_ = 0;

    // Receiving.
    std::int64_t expected_ = 0;
    std::map<std::int64_t, std::string> out_of_order_;
    bool ack_due_ = false;
    std::int64_t last_ack_sent_ = 0;
    bool starved_ = false;        // a payload was refused for want of room
    bool nack_expected_ = false;  // the next NACK list names the expected number
    std::size_t room_ = std::numeric_limits<std::size_t>::max();
    std::int64_t announced_edge_ = 0;  // the window edge last sent
    std::int64_t peer_edge_ = -1;
    std::int64_t last_heard_;
};

}  // namespace mirn
