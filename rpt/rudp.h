#pragma once
// rudp: the reliable-UDP engine of one UDP socket. It accepts peers that send
// SYN and connects to peers itself (connection attempts that repeat their SYN
// with a new id each time), keeps one rudp_peer per established connection,
// and tells its rudp_sink what happened. It does no I/O and reads no clock:
// datagrams come in through receive and leave through the datagram_out it
// is given; times are passed in (microseconds of a monotonic clock) and
// tick runs its timers.
//
// Not synchronised: the owner serialises every call (the program under the
// library lock, the relay on its strand). Sink and output calls are made
// from inside the engine's calls; a sink may call send and remove_client
// again, but must not destroy the engine.
//
// Log component "RUDP".

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rpt/rudp_datagram.h"
#include "rpt/rudp_limits.h"
#include "rpt/rudp_peer.h"

namespace mirn {

// The engine's clock as its owners read it: microseconds of the monotonic
// clock.
std::int64_t rudp_now_us();

// Where the engine's datagrams go (a UDP socket, or a test's recorder).
class datagram_out {
public:
    virtual ~datagram_out() = default;
    virtual void send_datagram(const udp_address& to, const std::string& datagram) = 0;
    // Several datagrams to one address; an output that writes batches
    // overrides it.
    // `merge`: the datagrams may leave merged into runs the kernel segments.
    virtual void send_datagrams(const udp_address& to, const std::vector<std::string>& datagrams,
                                bool /*merge*/) {
        for (const std::string& datagram : datagrams) send_datagram(to, datagram);
    }
};

// What the engine reports.
class rudp_sink {
public:
    virtual ~rudp_sink() = default;
    // A peer connected to us (its SYN was answered).
    virtual void peer_added(std::uint64_t id, const udp_address& from) = 0;
    // Connection attempt `attempt` ended: with the id of the new peer, or
    // without one when it failed.
    virtual void attempt_ended(std::uint64_t attempt, std::optional<std::uint64_t> id) = 0;
    // A peer is gone (RST, silence, close); nothing more comes for `id`.
    virtual void peer_removed(std::uint64_t id, const std::string& why) = 0;
    // One payload of `id`, in order. False when there is no room for it now:
    // it is dropped unacknowledged and the peer sends it again.
    virtual bool peer_received(std::uint64_t id, std::string& payload) = 0;
    // All that was given to send for `id` has left (is in flight).
    virtual void peer_ready(std::uint64_t id) = 0;
    // Payload bytes the sink can take for `id` now; it bounds the receive
    // window announced to the peer. A sink that takes everything keeps the
    // default.
    virtual std::size_t peer_room(std::uint64_t /*id*/) {
        return std::numeric_limits<std::size_t>::max();
    }
};

class rudp {
public:
    // `new_id` gives random 64-bit connection ids.
    rudp(datagram_out& out, rudp_sink& sink, rudp_limits limits,
         std::function<std::uint64_t()> new_id);

    // One datagram from `from`. A datagram that does not parse is counted
    // and dropped; nothing else changes.
    void receive(std::string_view bytes, const udp_address& from, std::int64_t now);
    // Sends what the datagrams of a batch of receives called for: the
    // acknowledgements owed and the data their acknowledgements let go, in
    // one batch per peer.
    void flush_acks(std::int64_t now);
    // Runs the timers: SYN repeats and deadlines of attempts, retransmission
    // of every peer, and idle expiry.
    void tick(std::int64_t now);

    // Starts connecting to `target`; its first SYN leaves at once. Returns the
    // attempt's number, reported by attempt_ended.
    std::uint64_t connect(const udp_address& target, std::int64_t deadline, std::int64_t now);
    // Ends an attempt without reporting it (its caller gave up).
    void abandon(std::uint64_t attempt);

    // Queues `bytes` for peer `id` and sends what the window allows; throws
    // code 20005 naming "mirn::rudp_client::send" for an unknown peer.
    void send(std::uint64_t id, std::string_view bytes, std::int64_t now);
    // The sink has room again for peer `id` (it read some): asks the peer to
    // resend a refused payload now, and announces a window that opened.
    void resume(std::uint64_t id, std::int64_t now);
    // Whether `id` is an established peer.
    bool has_client(std::uint64_t id) const { return peers_.count(id) != 0; }
    // Sends RST to peer `id`, forgets it and tells the sink. Unknown ids are
    // ignored.
    void remove_client(std::uint64_t id, const std::string& why);
    // Creates peer `id`; an id in use throws code 20005 ("mirn::rudp::make_client").
    rudp_peer& make_client(std::uint64_t id, const udp_address& address, const udp_address& outer,
                           std::int64_t now);

    std::size_t client_count() const { return peers_.size(); }
    std::size_t attempt_count() const { return attempts_.size(); }
    const rudp_peer* client(std::uint64_t id) const;
    // Datagrams dropped because they did not parse.
    std::uint64_t malformed() const { return malformed_; }
    // A peer limit: SYNs beyond it are answered with SYN+RST. 0: none.
    void set_max_clients(std::size_t limit) { max_clients_ = limit; }

private:
    struct attempt {
        udp_address target;
        std::int64_t deadline = 0;
        std::int64_t next_syn = 0;
        int resets = 0;
        std::set<std::uint64_t> ids;
    };

    void log(const std::string& text) const;
    void send_control(const udp_address& to, int flags, std::uint64_t id,
                      const udp_address& address = {});
    void on_syn(const rudp_datagram& d, const udp_address& from, std::int64_t now);
    void on_syn_ack(const rudp_datagram& d, const udp_address& from, std::int64_t now);
    void on_syn_rst(const rudp_datagram& d, const udp_address& from, std::int64_t now);
    void on_rst(const rudp_datagram& d, const udp_address& from);
    void on_data(rudp_datagram& d, const udp_address& from, std::int64_t now);
    void on_stray(const rudp_datagram& d, const udp_address& from);
    // The attempt that registered `id` for `from`, or none.
    std::map<std::uint64_t, attempt>::iterator attempt_of(std::uint64_t id,
                                                         const udp_address& from);
    void send_syn(std::uint64_t number, attempt& a, std::int64_t now);
    void end_attempt(std::map<std::uint64_t, attempt>::iterator it,
                     std::optional<std::uint64_t> id);
    std::uint64_t unused_id() const;
    // Sends what peer `p` may send now and reports `ready` when its queue
    // emptied.
    void pump(rudp_peer& p, std::int64_t now, bool with_ack);

    // Marks a public call; a peer removed inside one (by a sink that closes
    // its connection while it is told about data) lives on until the
    // outermost call returns, since the engine may still be inside it.
    class call_scope {
    public:
        explicit call_scope(rudp& engine) : engine_(engine) { ++engine_.depth_; }
        ~call_scope() {
            if (--engine_.depth_ == 0) engine_.removed_.clear();
        }
        call_scope(const call_scope&) = delete;
        call_scope& operator=(const call_scope&) = delete;

    private:
        rudp& engine_;
    };
    // Takes peer `it` out of the map, keeping it alive for the current call.
    void forget(std::map<std::uint64_t, std::unique_ptr<rudp_peer>>::iterator it);

    datagram_out& out_;
    rudp_sink& sink_;
    int depth_ = 0;
    std::vector<std::unique_ptr<rudp_peer>> removed_;
    const rudp_limits limits_;
    const std::function<std::uint64_t()> new_id_;
    std::map<std::uint64_t, std::unique_ptr<rudp_peer>> peers_;
    std::map<std::uint64_t, attempt> attempts_;           // by attempt number
    std::map<std::uint64_t, std::uint64_t> attempt_ids_;  // id -> attempt number
    std::uint64_t next_attempt_ = 1;
    std::uint64_t malformed_ = 0;
    std::size_t max_clients_ = 0;
    std::set<std::uint64_t> acks_owed_;  // peers heard from since the last flush
};

}  // namespace mirn
