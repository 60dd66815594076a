/*
 * Sets up and runs the relay process. Construction sizes the shared context and picks the session
 * directory, and listen binds the plain, TLS, admin and UDP ports. run arms every acceptor, the
 * one-second session sweep and the signal handlers, then runs the event loop on several threads.
 * Each accepted socket must pass the total and per-address quota, then goes to an opening router
 * or the admin handler. After stop, run closes the tunnels and UDP peers and logs the counters.
 */
#include "relay/relay_server.h"

#include <asio/ssl.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "core/clock.h"
#include "core/crash_handler.h"
#include "core/format.h"
#include "core/log.h"
#include "relay/admin_connection.h"
#include "relay/opening_router.h"
#include "relay/redis_directory.h"
#include "relay/stream_operations.h"
#include "relay/tls_context.h"

namespace relay {
namespace {

constexpr const char* log_name = "relay";

void log_line(const std::string& text) { mirn::log({log_name}, text); }

// Descriptors kept free for what is not a connection: the acceptors, the
// admin port's connections, package files being sent, the event loop's own.
constexpr std::size_t reserved_descriptors = 64;

// The connections the relay admits in all: the configured number, but
// never so many that the descriptors run out.
std::size_t connection_limit(const relay_config& config) {
    std::size_t limit = static_cast<std::size_t>(config.max_connections);
    rlimit files{};
    // When the descriptor limit is unlimited or cannot be read, the configured number stands as it
    // is.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // Example: rlim_cur 1024 leaves 1024 - 64 = 960 usable; a limit of 100, which is not above
        // 128, leaves 100 / 2 = 50.
        const std::size_t usable =
            files.rlim_cur > reserved_descriptors * 2 ? files.rlim_cur - reserved_descriptors
                                                      : files.rlim_cur / 2;
        limit = std::min(limit, usable);
    }
    // A configured max_connections of 0 still admits one connection.
    return std::max<std::size_t>(limit, 1);
}

}  // namespace

relay_server::relay_server(relay_config config)
    : context_(config, connection_limit(config)) {
    // A configured Redis host replaces the in-memory directory that the context made, before any
    // connection can use it.
    if (!context_.config.redis_host.empty()) {
        context_.directory = std::make_unique<redis_directory>(io_, context_.sessions, context_.config);
    }
}

// The directory may use the event loop: it goes before the loop does.
relay_server::~relay_server() { context_.directory.reset(); }

std::unique_ptr<asio::ip::tcp::acceptor> relay_server::open_acceptor(
    const asio::ip::address& address, std::uint16_t port, const char* kind) {
    auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(io_);
    const asio::ip::tcp::endpoint endpoint(address, port);
    try {
        acceptor->open(endpoint.protocol());
        acceptor->set_option(asio::ip::tcp::acceptor::reuse_address(true));
        acceptor->bind(endpoint);
        acceptor->listen(asio::socket_base::max_listen_connections);
    } catch (const std::system_error& e) {
        // The rethrown error keeps the system code but names the address, kind and port that
        // failed.
        throw std::system_error(e.code(), (mirn::format("cannot listen on %1% %2% port %3%") %
                                           address.to_string() % kind % port).str());
    }
    // Logs the port as bound, which for port 0 is the one the kernel chose.
    log_line((mirn::format("listening on %1% %2%") % kind % acceptor->local_endpoint().port())
                 .str());
    return acceptor;
}

void relay_server::listen() {
    const relay_config& config = context_.config;
    const auto address = asio::ip::make_address(config.address);
    if (config.tls_port) tls_context_ = make_tls_context(config.tls_cert, config.tls_key);
    for (const std::uint16_t port : config.ports) {
        acceptors_.push_back(open_acceptor(address, port, "tcp"));
    }
    if (config.tls_port) tls_acceptor_ = open_acceptor(address, *config.tls_port, "tls");
    if (config.udp_port) {
        // The TCP port of that number, as bound: the kernel's choice for 0.
        const auto index = static_cast<std::size_t>(
            std::find(config.ports.begin(), config.ports.end(), *config.udp_port) -
            config.ports.begin());
        // When the UDP port is not among the TCP ports, find gives ports.size() and at() throws
        // std::out_of_range.
        udp_ = std::make_shared<udp_endpoint>(io_, context_, tunnels_, address,
                                              acceptors_.at(index)->local_endpoint().port(),
                                              static_cast<std::size_t>(config.udp_max_peers),
                                              config.idle_timeout_s);
    }
    // The admin port takes commands without a login: only this machine reaches it.
    if (config.admin_port) {
        admin_acceptor_ =
            open_acceptor(asio::ip::address_v4::loopback(), *config.admin_port, "admin");
    }
    log_line("sessions: " + context_.directory->description());
    log_line((mirn::format("connections: at most %1% in all, %2% per address") %
              context_.connections->max_total() % config.max_connections_per_address).str());
}

std::vector<std::uint16_t> relay_server::ports() const {
    std::vector<std::uint16_t> ports;
    // The ports come in the order of config.ports, since listen filled acceptors_ in that order.
    for (const auto& acceptor : acceptors_) ports.push_back(acceptor->local_endpoint().port());
    return ports;
}

std::optional<std::uint16_t> relay_server::tls_port() const {
    if (!tls_acceptor_) return std::nullopt;
    return tls_acceptor_->local_endpoint().port();
}

std::optional<std::uint16_t> relay_server::udp_port() const {
    if (!udp_) return std::nullopt;
    return udp_->port();
}

std::optional<std::uint16_t> relay_server::admin_port() const {
    if (!admin_acceptor_) return std::nullopt;
    return admin_acceptor_->local_endpoint().port();
}

void relay_server::start_connection(asio::ip::tcp::socket socket, port_kind kind) {
    std::unique_ptr<connection_quota::ticket> admission;
    // Admin connections, bound to loopback only, are not counted against the connection quota.
    if (kind != port_kind::admin) {
        const std::string address = peer_address(socket);
        connection_quota::refusal why{};
        // admit returns null, with `why` saying whether the total or this address's share is used
        // up.
        admission = context_.connections->admit(address, why);
        if (!admission) {
            ++context_.counters.rejected_connections;
            listener_log_.line(address + ": connection refused: " +
                               (why == connection_quota::refusal::total
                                    ? "the relay holds as many connections as it may"
                                    : "this address holds as many connections as it may"));
            asio::error_code ignored;
            socket.close(ignored);
            return;
        }
    }
    switch (kind) {
        case port_kind::plain:
            // The quota ticket moves with the connection into its router.
            std::make_shared<opening_router>(context_, tunnels_, make_plain_stream(std::move(socket)),
                                             std::move(admission))
                ->start();
            break;
        case port_kind::tls:
            std::make_shared<opening_router>(context_, tunnels_,
                                             make_tls_stream(std::move(socket), *tls_context_),
                                             std::move(admission))
                ->start();
            break;
        case port_kind::admin:
            std::make_shared<admin_connection>(context_, std::move(socket))->start();
            break;
    }
}

void relay_server::accept(asio::ip::tcp::acceptor& acceptor, port_kind kind) {
    // Each accepted socket gets a strand of its own, so one connection's handlers never run at the
    // same time, while different connections run on several threads.
    acceptor.async_accept(asio::make_strand(io_), [this, &acceptor, kind](
                                                      const asio::error_code& error,
                                                      asio::ip::tcp::socket socket) {
        // Aborted means the acceptor was cancelled or closed, so no further accept is armed.
        if (error == asio::error::operation_aborted) return;
        if (!error) {
            try {
                start_connection(std::move(socket), kind);
            } catch (const std::exception& e) {
                // A failed set-up loses only that connection; the accept loop goes on below.
                log_line(std::string("a connection could not be set up: ") + e.what());
            }
        } else {
            // Out of descriptors, for example: wait a little instead of spinning.
            listener_log_.line("accept failed: " + error.message());
            // The timer is captured by its own handler, which keeps it alive until it fires.
            auto pause = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(100));
            pause->async_wait([this, &acceptor, kind, pause](const asio::error_code&) {
                accept(acceptor, kind);
            });
            return;
        }
        // Re-arms after every accepted socket, so each acceptor always has one accept pending.
        accept(acceptor, kind);
    });
}

void relay_server::schedule_sweep() {
    sweep_timer_.expires_after(std::chrono::seconds(1));
    sweep_timer_.async_wait([this](const asio::error_code& error) {
        // An error, such as the timer being cancelled, ends the sweep loop for good.
        if (error) return;
        // Each expired session is logged on one line; the next sweep starts a second after this
        // one finishes, not on a fixed beat.
        for (const auto& id : context_.directory->sweep(mirn::now_ms())) {
            log_line((mirn::format("session %1%: expired") % id).str());
        }
        schedule_sweep();
    });
}

void relay_server::wait_for_signal() {
    // The signal set completes once per wait, so the handler waits again to catch the next counter
    // signal.
    counter_signal_.async_wait([this](const asio::error_code& error, int) {
        if (error) return;
        log_counters();
        wait_for_signal();
    });
}

void relay_server::log_counters() {
    log_line("counters: " + context_.counters.text(context_.sessions.size()));
}

void relay_server::run() {
    for (auto& acceptor : acceptors_) accept(*acceptor, port_kind::plain);
    if (tls_acceptor_) accept(*tls_acceptor_, port_kind::tls);
    if (admin_acceptor_) accept(*admin_acceptor_, port_kind::admin);
    if (udp_) udp_->start();
    schedule_sweep();
    wait_for_signal();
    stop_signals_.async_wait([this](const asio::error_code& error, int number) {
        if (error) return;
        log_line((mirn::format("stopping on signal %1%") % number).str());
        stop();
    });
    // hardware_concurrency may return 0, hence the floor of 1.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned count =
        context_.config.threads > 0 ? static_cast<unsigned>(context_.config.threads) : cores;
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread runs the loop too: threads 0 on 8 cores gives 7 extra
    // threads plus this one.
    for (unsigned i = 1; i < count; ++i) {
        threads.emplace_back([this] {
            mirn::install_crash_handler();
            io_.run();
        });
    }
    // Returns once stop() is called; the join then waits for the other threads to leave the loop.
    io_.run();
    for (auto& thread : threads) thread.join();
    // A tunnel holds its relay connection's pending operations itself, not
    // in the event loop: it lets go of them only when closed.
    tunnels_->close_all();
    if (udp_) udp_->close_all();
    log_counters();
}

void relay_server::stop() { io_.stop(); }

}  // namespace relay
