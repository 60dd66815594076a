#pragma once
// The relay's reliable-UDP port: one UDP socket on the number of a TCP port,
// one engine, and each peer that connects a virtual stream into the same
// connection code as a TCP connection (an opening_router with a connection
// admission). The engine and the peers run on one strand; a timer runs the
// engine's retransmissions and expires silent peers with an RST.
//
// Bounds: at most max_peers peers (further SYNs get SYN+RST), the connection
// quota per address and in all, the engine's window per peer and each peer's
// inbox. A datagram that does not parse is dropped and counted; it touches
// no peer.

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "relay/connection_log.h"
#include "relay/relay_context.h"
#include "relay/tunnel_registry.h"
#include "relay/udp_stream.h"
#include "rpt/rudp.h"
#include "rpt/udp_batch_receiver.h"
#include "rpt/udp_batch_sender.h"

namespace relay {

class udp_endpoint : public std::enable_shared_from_this<udp_endpoint>,
                     private mirn::datagram_out,
                     private mirn::rudp_sink {
public:
    // How often the engine's timers run: often enough that a lost resend is
    // asked for again within a few milliseconds.
    static constexpr auto timer_period = std::chrono::milliseconds(5);

    // Binds `address`:`port`; a port that cannot be bound throws
    // std::system_error naming it.
    udp_endpoint(asio::io_context& io, relay_context& context,
                 std::shared_ptr<tunnel_registry> tunnels, const asio::ip::address& address,
                 std::uint16_t port, std::size_t max_peers, std::int64_t idle_seconds);

    void start();
    // Resets every peer and closes the socket; only while no thread runs the
    // event loop.
    void close_all();

    std::uint16_t port() const { return port_; }

private:
    // Waits until datagrams arrive, then takes them.
    void receive();
    void take();
    void run_timer();

    void send_datagram(const mirn::udp_address& to, const std::string& datagram) override;
    void send_datagrams(const mirn::udp_address& to, const std::vector<std::string>& datagrams,
                        bool merge) override;
    void peer_added(std::uint64_t id, const mirn::udp_address& from) override;
    void attempt_ended(std::uint64_t, std::optional<std::uint64_t>) override {}
    void peer_removed(std::uint64_t id, const std::string& why) override;
    bool peer_received(std::uint64_t id, std::string& payload) override;
    void peer_ready(std::uint64_t id) override;
    std::size_t peer_room(std::uint64_t id) override;

    relay_context& context_;
    const std::shared_ptr<tunnel_registry> tunnels_;
    asio::strand<asio::io_context::executor_type> strand_;
    asio::ip::udp::socket socket_;
    asio::steady_timer timer_;
    std::uint16_t port_ = 0;
    connection_log log_{"udp"};
    mirn::rudp engine_;
    std::map<std::uint64_t, std::shared_ptr<udp_peer>> peers_;
    std::unique_ptr<mirn::udp_batch_receiver> reader_;
    mirn::udp_batch_sender sender_;
};

}  // namespace relay
