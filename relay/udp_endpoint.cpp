/*
 * Runs the relay's reliable-UDP listener: one non-blocking UDP socket, one mirn::rudp engine and
 * one udp_peer per engine client, all on a single strand. The endpoint is both the engine's
 * datagram output and its event sink: receive() waits for readability and take() drains batches
 * into the engine, while the engine calls back through send_datagram(s) and the peer_* hooks.
 * peer_added admits a client against the connection quota and hands a stream over it to an
 * opening_router; the other hooks route engine events to the matching udp_peer in peers_. The
 * endpoint must be owned by a shared_ptr before start(), since every handler captures
 * shared_from_this.
 */
#include "relay/udp_endpoint.h"

#include <limits>
#include <system_error>

#include "core/format.h"
#include "core/log.h"
#include "relay/opening_router.h"
#include "relay/secure_random.h"

namespace relay {
namespace {

// Batches of messages taken per wake-up before the acknowledgements go out.
constexpr int max_batches_per_turn = 4;

// Gives the engine its source of random ids by reading random_hex's text as a base-16 number.
std::uint64_t random_id() { return std::stoull(random_hex(8), nullptr, 16); }

mirn::rudp_limits endpoint_limits(std::int64_t idle_seconds) {
    mirn::rudp_limits limits;
    // Seconds become microseconds, e.g. 300 s gives 300,000,000 µs; every other limit keeps its
    // default.
    limits.idle_us = idle_seconds * 1'000'000;
    return limits;
}

}  // namespace

// Socket and timer are made on the strand, so their handlers run serialized with the engine and
// with every peer callback.
udp_endpoint::udp_endpoint(asio::io_context& io, relay_context& context,
                           std::shared_ptr<tunnel_registry> tunnels,
                           const asio::ip::address& address, std::uint16_t port,
                           std::size_t max_peers, std::int64_t idle_seconds)
    : context_(context),
      tunnels_(std::move(tunnels)),
      strand_(asio::make_strand(io)),
      socket_(strand_),
      timer_(strand_),
      engine_(static_cast<mirn::datagram_out&>(*this), static_cast<mirn::rudp_sink&>(*this),
              endpoint_limits(idle_seconds), &random_id) {
    const asio::ip::udp::endpoint local(address, port);
    try {
        socket_.open(local.protocol());
        socket_.bind(local);
        // Non-blocking, so the batch receiver and send_to return at once instead of stalling the
        // strand.
        socket_.non_blocking(true);
    } catch (const std::system_error& e) {
        throw std::system_error(e.code(), (mirn::format("cannot listen on %1% udp port %2%") %
                                           address.to_string() % port).str());
    }
    // Read back from the socket, so binding port 0 reports the number actually given.
    port_ = socket_.local_endpoint().port();
    engine_.set_max_clients(max_peers);
    reader_ = std::make_unique<mirn::udp_batch_receiver>(socket_.native_handle());
    mirn::log({"relay"}, (mirn::format("listening on udp %1%") % port_).str());
}

void udp_endpoint::start() {
    // Posted, so the first wait and the first tick both start on the strand.
    asio::post(strand_, [self = shared_from_this()] {
        self->receive();
        self->run_timer();
    });
}

void udp_endpoint::receive() {
    socket_.async_wait(asio::ip::udp::socket::wait_read,
                       [self = shared_from_this()](const asio::error_code& error) {
                           // Cancellation or a closed socket ends the loop; any other error skips
                           // take() but the wait is armed again.
                           if (error == asio::error::operation_aborted || !self->socket_.is_open()) {
                               return;
                           }
                           if (!error) self->take();
                           self->receive();
                       });
}

void udp_endpoint::take() {
    // One timestamp serves every datagram of this wake-up, the acknowledgement flush included.
    const std::int64_t at = mirn::rudp_now_us();
    const std::uint64_t malformed_before = engine_.malformed();
    mirn::udp_address last_bad{};
    const mirn::udp_batch_receiver::datagram_handler each =
        [&](std::string_view bytes, const mirn::udp_address& from) {
            const std::uint64_t before = engine_.malformed();
            engine_.receive(bytes, from, at);
            // Which datagram the engine judged malformed shows only as a rise in its counter, so
            // the counter is compared around each receive; only the last such sender is kept for
            // the log.
            if (engine_.malformed() != before) last_bad = from;
        };
    // What waits is taken at once, so that one acknowledgement answers a
    // burst.
    for (int batches = 0; batches < max_batches_per_turn; ++batches) {
        // A batch shorter than max_messages means the socket is empty; otherwise at most
        // max_batches_per_turn full batches are taken and the rest waits for the next wake-up.
        if (reader_->receive(each) < mirn::udp_batch_receiver::max_messages) break;
    }
    engine_.flush_acks(at);
    // One log line per wake-up sums up the malformed datagrams; the address is shown as IPv4.
    if (const std::uint64_t bad = engine_.malformed() - malformed_before; bad > 0) {
        context_.counters.malformed_datagrams += bad;
        log_.line((mirn::format("%1% malformed datagram(s) dropped, the last from %2%") % bad %
                   asio::ip::address_v4(last_bad.address).to_string()).str());
    }
}

void udp_endpoint::run_timer() {
    // The engine ticks before the timer is re-armed, so ticks are timer_period apart counted from
    // the end of each tick; a cancel from close_all stops the loop.
    engine_.tick(mirn::rudp_now_us());
    timer_.expires_after(timer_period);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (!error) self->run_timer();
    });
}

void udp_endpoint::send_datagram(const mirn::udp_address& to, const std::string& datagram) {
    // The send error is collected and not acted on.
    asio::error_code error;
    // A datagram the socket does not take now is lost like one the network
    // drops; the engine sends it again.
    socket_.send_to(asio::buffer(datagram),
                    asio::ip::udp::endpoint(asio::ip::address_v4(to.address), to.port), 0, error);
}

void udp_endpoint::send_datagrams(const mirn::udp_address& to,
                                  const std::vector<std::string>& datagrams, bool merge) {
    std::vector<mirn::outgoing_datagram> batch;
    batch.reserve(datagrams.size());
    // Every datagram in the batch gets the same destination and merge flag.
    for (const std::string& datagram : datagrams) batch.push_back({to, datagram, merge});
    // What the socket does not take now is lost like datagrams the network
    // drops; the engine sends them again.
    (void)sender_.send(socket_.native_handle(), batch);
}

void udp_endpoint::peer_added(std::uint64_t id, const mirn::udp_address& from) {
    const std::string address = asio::ip::address_v4(from.address).to_string();
    connection_quota::refusal why{};
    auto admission = context_.connections->admit(address, why);
    // On refusal the id is not yet in peers_, so removing it from the engine reaches no udp_peer.
    if (!admission) {
        ++context_.counters.rejected_connections;
        log_.line(address + ": UDP peer refused: " +
                  (why == connection_quota::refusal::total
                       ? "the relay holds as many connections as it may"
                       : "this address holds as many connections as it may"));
        engine_.remove_client(id, "refused");
        return;
    }
    // The peer's callbacks hold the endpoint weakly: they do not keep it alive and do nothing once
    // it is gone.
    std::weak_ptr<udp_endpoint> endpoint = shared_from_this();
    auto peer = std::make_shared<udp_peer>(
        asio::any_io_executor(strand_), id, address,
        [endpoint](std::uint64_t peer_id, std::string_view bytes) {
            if (auto self = endpoint.lock()) {
                // Bytes are handed to the engine only while it still has this client.
                if (self->engine_.has_client(peer_id)) self->engine_.send(peer_id, bytes, mirn::rudp_now_us());
            }
        },
        [endpoint](std::uint64_t peer_id) {
            if (auto self = endpoint.lock()) self->engine_.remove_client(peer_id, "closed by the relay");
        },
        [endpoint](std::uint64_t peer_id) {
            if (auto self = endpoint.lock()) self->engine_.resume(peer_id, mirn::rudp_now_us());
        });
    // Registered before the router starts, so payloads the engine delivers from now on find the
    // peer.
    peers_[id] = peer;
    // The connection admission moves into the router together with the stream.
    std::make_shared<opening_router>(context_, tunnels_, make_udp_stream(peer), std::move(admission))
        ->start();
}

void udp_endpoint::peer_removed(std::uint64_t id, const std::string& why) {
    const auto it = peers_.find(id);
    if (it == peers_.end()) return;
    // Moved out and erased before ended() runs, so any hook reached through the peer's callbacks
    // no longer finds it.
    const std::shared_ptr<udp_peer> peer = std::move(it->second);
    peers_.erase(it);
    log_.line((mirn::format("UDP peer %1% from %2% ended: %3%") % id % peer->peer() % why).str());
    peer->ended();
}

bool udp_endpoint::peer_received(std::uint64_t id, std::string& payload) {
    const auto it = peers_.find(id);
    // An unknown id reports the payload as taken; otherwise the peer decides, refusing when its
    // inbox is full.
    return it == peers_.end() || it->second->arrived(payload);
}

std::size_t udp_endpoint::peer_room(std::uint64_t id) {
    const auto it = peers_.find(id);
    // An unknown id reports unlimited room.
    return it == peers_.end() ? std::numeric_limits<std::size_t>::max() : it->second->room();
}

void udp_endpoint::peer_ready(std::uint64_t id) {
    const auto it = peers_.find(id);
    if (it != peers_.end()) it->second->drained();
}

void udp_endpoint::close_all() {
    // Closing lets go of the connections each peer's pending read holds.
    for (auto& [id, peer] : std::exchange(peers_, {})) peer->close();
    asio::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
}

}  // namespace relay
