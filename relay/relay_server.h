#pragma once
// The relay's event loop: one acceptor per configured port (plain TCP, and
// optionally a TLS port and an admin port on 127.0.0.1; the plain and TLS
// ports carry the multiplexer and the HTTP tunnel alike), a pool of
// threads (one per core unless configured) running the connections, a
// once-a-second sweep of expired sessions and failed-join windows, and the
// signals: SIGTERM and SIGINT stop it, SIGUSR1 logs the counters.

#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "relay/connection_log.h"
#include "relay/relay_context.h"
#include "relay/tunnel_registry.h"
#include "relay/udp_endpoint.h"

namespace asio::ssl {
class context;
}

namespace relay {

class relay_server {
public:
    explicit relay_server(relay_config config);
    ~relay_server();

    // Binds every port and logs "listening on tcp PORT" for each, "listening
    // on tls PORT", "listening on udp PORT" and "listening on admin PORT"; a port that cannot be bound
    // throws std::system_error naming it, a TLS certificate or key that cannot
    // be used std::runtime_error naming the file.
    void listen();
    // Runs until a stop signal or stop(); logs the counters at the end.
    void run();
    void stop();

    std::vector<std::uint16_t> ports() const;
    std::optional<std::uint16_t> tls_port() const;
    std::optional<std::uint16_t> admin_port() const;
    std::optional<std::uint16_t> udp_port() const;
    relay_context& context() { return context_; }

private:
    enum class port_kind { plain, tls, admin };

    std::unique_ptr<asio::ip::tcp::acceptor> open_acceptor(const asio::ip::address& address,
                                                           std::uint16_t port,
                                                           const char* kind);
    void accept(asio::ip::tcp::acceptor& acceptor, port_kind kind);
    void start_connection(asio::ip::tcp::socket socket, port_kind kind);
    void schedule_sweep();
    void wait_for_signal();
    void log_counters();

    relay_context context_;
    // Lines about refused and failed accepts; a flood of them is cut short.
    connection_log listener_log_{"listener"};
    asio::io_context io_;
    // The HTTP tunnels of the plain and the TLS ports.
    std::shared_ptr<tunnel_registry> tunnels_ = std::make_shared<tunnel_registry>(io_, context_);
    asio::signal_set stop_signals_{io_, SIGTERM, SIGINT};
    asio::signal_set counter_signal_{io_, SIGUSR1};
    asio::steady_timer sweep_timer_{io_};
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
    std::unique_ptr<asio::ssl::context> tls_context_;
    std::unique_ptr<asio::ip::tcp::acceptor> tls_acceptor_;
    std::unique_ptr<asio::ip::tcp::acceptor> admin_acceptor_;
    // Reliable UDP on the number of one of the TCP ports, when configured.
    std::shared_ptr<udp_endpoint> udp_;
};

}  // namespace relay
