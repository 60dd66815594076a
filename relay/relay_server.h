#pragma once
// The relay's event loop: one acceptor per configured port, a pool of
// threads (one per core unless configured) running the connections, a
// once-a-second sweep of expired sessions and failed-join windows, and the
// signals: SIGTERM and SIGINT stop it, SIGUSR1 logs the counters.

#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "relay/relay_context.h"

namespace relay {

class relay_server {
public:
    explicit relay_server(relay_config config);

    // Binds every port and logs "listening on tcp PORT" for each; a port
    // that cannot be bound throws std::system_error naming it.
    void listen();
    // Runs until a stop signal or stop(); logs the counters at the end.
    void run();
    void stop();

    std::vector<std::uint16_t> ports() const;
    relay_context& context() { return context_; }

private:
    void accept(asio::ip::tcp::acceptor& acceptor);
    void schedule_sweep();
    void wait_for_signal();
    void log_counters();

    relay_context context_;
    asio::io_context io_;
    asio::signal_set stop_signals_{io_, SIGTERM, SIGINT};
    asio::signal_set counter_signal_{io_, SIGUSR1};
    asio::steady_timer sweep_timer_{io_};
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> acceptors_;
};

}  // namespace relay
