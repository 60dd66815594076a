/*
 * Joins one reliable-UDP engine, a UDP socket handler and a periodic scheduler task into a
 * transport that only connects out. connect opens the socket, starts an engine attempt and the
 * timer task, then blocks on a semaphore until the engine reports the attempt's end. The engine's
 * callbacks record the connection id and pass payloads, readiness and the end on to the transport
 * sink. Socket input reaches the engine through datagram_arrived and batch_done, and engine output
 * leaves through send_datagram and send_datagrams to the handler. stop, reached by close, a failed
 * connect or the peer's removal, cancels the task and closes the socket.
 */
#include "rpt/rpt_rudp.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "core/exception.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/log.h"
#include "core/scheduler.h"
#include "rpt/network.h"

namespace {

using mirn::rudp_now_us;

// Connection ids from the kernel's generator: a peer cannot guess the id of
// another's connection.
std::uint64_t random_id() {
    std::uint64_t id = 0;
    auto* bytes = reinterpret_cast<char*>(&id);
    std::size_t have = 0;
    // getrandom may return fewer bytes than asked or be interrupted. The loop retries on EINTR and
    // fills in the rest; any other failure or a zero return throws.
    while (have < sizeof id) {
        const ssize_t got = getrandom(bytes + have, sizeof id - have, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            MIRN_THROW_LOCATION_BECAUSE("mirn::rudp::random_id",
                                        std::string("getrandom failed: ") + std::strerror(errno));
        }
        have += static_cast<std::size_t>(got);
    }
    return id;
}

class timer_task : public mirn::runnable {
public:
    explicit timer_task(mirn::object<rptRUDP> transport) : transport_(std::move(transport)) {}
    // The task holds a handle to the transport, keeping it alive while scheduled, until stop
    // cancels it.
    void run() override { transport_->run_timers(); }

private:
    mirn::object<rptRUDP> transport_;
};

}  // namespace

rptRUDP::rptRUDP(mirn::object<rptTransportSink> sink)
    : rptRUDP(std::move(sink), mirn::socket_poller()) {}

rptRUDP::rptRUDP(mirn::object<rptTransportSink> sink, rptModule& poller, mirn::rudp_limits limits)
    : sink_(std::move(sink)),
      handler_(new mirn::udp_handler(poller)),
      engine_(std::make_unique<mirn::rudp>(static_cast<mirn::datagram_out&>(*this),
                                           static_cast<mirn::rudp_sink&>(*this), limits,
                                           &random_id)) {}

rptRUDP::~rptRUDP() {
    mirn::library_guard guard;
    handler_->close();
}

void rptRUDP::connect(std::int64_t timeout_seconds, const mirn::udp_address& server) {
    {
        mirn::library_guard guard;
        // Each object connects once. A closed transport, one with a peer, or one with a timer
        // running throws.
        if (closed_ || peer_ || timer_task_) {
            MIRN_THROW_LOCATION_BECAUSE("mirn::rptRUDP::connect", "the transport was used already");
        }
        handler_->open(0, this);
        const std::int64_t now = rudp_now_us();
        // The deadline is in microseconds: a 10 s timeout gives now + 10 000 000.
        engine_->connect(server, now + timeout_seconds * 1'000'000, now);
        timer_task_ = mirn::schedule(timer_period_ms, mirn::task_kind::every_after, false,
                                     std::make_unique<timer_task>(mirn::object<rptRUDP>(this)));
    }
    // The engine ends the attempt by its deadline; the extra second covers
    // a scheduler that runs late.
    attempt_done_.wait_seconds(static_cast<std::uint64_t>(std::max<std::int64_t>(timeout_seconds, 0)) + 1);
    // The wait ran outside the lock because attempt_ended posts from engine callbacks made under
    // it. peer_ stays empty when the attempt timed out or the wait ran out first.
    mirn::library_guard guard;
    if (peer_) {
        mirn::log({"RUDP"}, "connected to " + mirn::udp_address_text(server));
        return;
    }
    // stop leaves closed_ set, so this object cannot connect again.
    stop();
    MIRN_THROW_LOCATION_BECAUSE("mirn::rptRUDP::connect",
                                "no answer from " + mirn::udp_address_text(server));
}

void rptRUDP::send(const std::string& data) {
    mirn::library_guard guard;
    // Throws when the transport never connected or the engine no longer knows the connection.
    if (!peer_ || !engine_->has_client(*peer_)) MIRN_THROW_LOCATION("mirn::rptRUDP::send");
    engine_->send(*peer_, data, rudp_now_us());
}

void rptRUDP::stop() {
    closed_ = true;
    // closed_ is set first, so a timer run already waiting for the lock does nothing once it gets
    // it.
    if (timer_task_) mirn::cancel(*timer_task_);
    timer_task_.reset();
    // The engine calls peer_removed back from here. On close sink_ is already empty, so no break
    // is reported.
    if (peer_) engine_->remove_client(*peer_, "closed");
    peer_.reset();
    handler_->close();
}

void rptRUDP::close() {
    mirn::object<rptTransportSink> sink;
    {
        mirn::library_guard guard;
        if (closed_) return;
        // The sink is moved out so the peer_removed callback during stop tells no one, and the
        // handle is released only after the lock is left.
        sink = std::move(sink_);
        sink_ = {};
        stop();
    }
}

void rptRUDP::set_sink(mirn::object<rptTransportSink> sink) {
    mirn::library_guard guard;
    sink_ = std::move(sink);
}

void rptRUDP::run_timers() {
    mirn::library_guard guard;
    if (closed_) return;
    engine_->tick(rudp_now_us());
}

void rptRUDP::send_datagram(const mirn::udp_address& to, const std::string& datagram) {
    handler_->sendto(to, datagram);
}

void rptRUDP::send_datagrams(const mirn::udp_address& to, const std::vector<std::string>& datagrams,
                             bool merge) {
    handler_->send_all(to, datagrams, merge);
}

void rptRUDP::peer_added(std::uint64_t id, const mirn::udp_address&) {
    // This side only connects: a peer that connects to it is sent away.
    engine_->remove_client(id, "unexpected peer");
}

void rptRUDP::attempt_ended(std::uint64_t, std::optional<std::uint64_t> id) {
    // Only the first end counts. peer_ takes the connection id, or nullopt when the attempt timed
    // out.
    if (attempt_over_) return;
    attempt_over_ = true;
    peer_ = id;
    attempt_done_.post();
}

void rptRUDP::peer_removed(std::uint64_t id, const std::string& why) {
    if (!peer_ || *peer_ != id) return;
    mirn::log({"RUDP"}, "connection " + std::to_string(id) + " ended: " + why);
    peer_.reset();
    // sink_ is emptied before stop and broken, so each end is reported once.
    const mirn::object<rptTransportSink> sink = std::move(sink_);
    sink_ = {};
    stop();
    if (sink) sink->broken();
}

bool rptRUDP::peer_received(std::uint64_t id, std::string& payload) {
    // Payloads of any other connection are ignored, and empty payloads are not passed on.
    if (!peer_ || *peer_ != id) return true;
    const mirn::object<rptTransportSink> sink = sink_;
    if (sink && !payload.empty()) sink->received(payload);
    return true;
}

void rptRUDP::peer_ready(std::uint64_t id) {
    if (!peer_ || *peer_ != id) return;
    const mirn::object<rptTransportSink> sink = sink_;
    if (sink) sink->ready();
}

void rptRUDP::datagram_arrived(std::string_view bytes, const mirn::udp_address& from) {
    // A sink told of the end may drop the last handle to this transport; its
    // destructor closes the handler, which then stops calling.
    const mirn::object<rptRUDP> keep(this);
    engine_->receive(bytes, from, rudp_now_us());
}

void rptRUDP::batch_done() {
    // A handle is held for the same reason as in datagram_arrived, since flushing acknowledgements
    // can reach the sink.
    const mirn::object<rptRUDP> keep(this);
    engine_->flush_acks(rudp_now_us());
}
