#pragma once
// Carries plain TCP connections over the relay's HTTP tunnel, for tests of
// the relay's tunnel side without the program's tunnel: every connection
// accepted on a loopback port gets a tunnel of its own (a random 63-bit id),
// its bytes go up as the bodies of POSTs of `post_budget` bytes each, one
// after the other on one keep-alive connection, and what the relay sends
// comes down as the bodies of GET answers, also on one keep-alive
// connection. Errors end that connection only.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace relay_test {

class tunnel_forwarder {
public:
    tunnel_forwarder(std::uint16_t relay_port, std::size_t post_budget);
    ~tunnel_forwarder();
    tunnel_forwarder(const tunnel_forwarder&) = delete;
    tunnel_forwarder& operator=(const tunnel_forwarder&) = delete;

    std::uint16_t port() const { return port_; }
    // POSTs and GETs sent so far over all connections.
    int posts() const { return posts_; }
    int gets() const { return gets_; }

private:
    void accept_loop();
    void carry(int local);
    void carry_up(int local, int post, std::uint64_t id);
    // Sends a GET for tunnel `id`; returns its answer's Content-Length, or
    // -1 when it failed.
    long long request_body(int get, std::uint64_t id);
    void carry_down(int local, int get, std::uint64_t id, long long left);
    // Shuts down every socket of one carried connection, waking its threads.
    static void shut(const std::vector<int>& sockets);

    const std::uint16_t relay_port_;
    const std::size_t post_budget_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> posts_{0};
    std::atomic<int> gets_{0};
    std::mutex lock_;  // guards sockets_ and threads_
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace relay_test
