#pragma once
// One connection to a Redis server, run by hiredis' asynchronous client on
// the relay's Asio event loop. hiredis ships adapters for other event loops
// only, so the hooks it calls to watch its socket (add and remove read and
// write interest, clean up) are served here by waits on an Asio
// stream_descriptor; every hiredis call runs on this link's strand, because
// a hiredis context is not thread-safe.
//
// The link connects at once and, whenever the connection fails or breaks,
// again after a delay that doubles from 100 ms up to 5 s. Commands sent
// while it is down, and those the break cuts off, are answered with no
// value. With a password each connection starts with AUTH.

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "relay/redis_value.h"

struct redisAsyncContext;

namespace relay {

class redis_link : public std::enable_shared_from_this<redis_link> {
public:
    // Called with the reply, or with none when the command could not be
    // run (no connection, or the connection broke); on the link's strand.
    using reply_handler = std::function<void(std::optional<redis_value>)>;
    using log_function = std::function<void(const std::string&)>;

    static constexpr int first_retry_ms = 100;
    static constexpr int last_retry_ms = 5000;
    // A command unanswered this long means a server that hangs (stopped,
    // or its machine gone without closing the connection): the link
    // connects anew rather than let joins and new sessions wait.
    static constexpr int answer_limit_ms = 2000;

    redis_link(asio::io_context& io, std::string host, std::uint16_t port, std::string password,
               log_function log);
    ~redis_link();
    redis_link(const redis_link&) = delete;
    redis_link& operator=(const redis_link&) = delete;

    // Connects; from then on the link keeps itself connected. `connected`
    // runs on the strand after each connect, before any command waiting.
    void start(std::function<void()> connected);
    // Closes the connection for good; only once the event loop has stopped.
    // Commands still waiting are dropped without their handlers: whoever
    // gave them is going away with the relay.
    void stop();
    // From any thread. `done` may be empty.
    void command(std::vector<std::string> arguments, reply_handler done);
    // Whether the connection is up now (it may break at any moment).
    bool up() const { return up_; }
    // How many times the link has connected so far.
    unsigned connections() const { return connections_; }
    std::string address() const { return host_ + ":" + std::to_string(port_); }

private:
    void connect();
    void connected(int status);
    void disconnected(int status);
    void schedule_retry();
    void send(const std::vector<std::string>& arguments, reply_handler done);
    // Socket readiness hiredis asked for, and whether a wait for it runs.
    struct interest {
        bool wanted = false;
        bool waiting = false;
    };
    void watch(interest& which);
    void check_answers();

    // The hooks hiredis calls, with this link as their data.
    static void add_read(void* data);
    static void del_read(void* data);
    static void add_write(void* data);
    static void del_write(void* data);
    static void cleanup(void* data);
    static void on_connect(const redisAsyncContext* context, int status);
    static void on_disconnect(const redisAsyncContext* context, int status);
    static void on_reply(redisAsyncContext* context, void* reply, void* handler);

    const std::string host_;
    const std::uint16_t port_;
    const std::string password_;
    const log_function log_;
    asio::strand<asio::io_context::executor_type> strand_;
    std::atomic<bool> up_{false};
    std::atomic<unsigned> connections_{0};

    // Strand only.
    asio::posix::stream_descriptor socket_;
    asio::steady_timer retry_timer_;
    redisAsyncContext* context_ = nullptr;
    asio::steady_timer watchdog_;
    interest read_;
    interest write_;
    // When each command waiting for its answer was sent, oldest first.
    std::deque<std::chrono::steady_clock::time_point> sent_;
    bool stopping_ = false;
    int retry_ms_ = first_retry_ms;
    std::function<void()> on_connected_;
};

}  // namespace relay
