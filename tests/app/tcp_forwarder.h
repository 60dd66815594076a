#pragma once
// A TCP forwarder for tests: listens on a loopback port and joins every
// connection to a new connection to the target port, so that a test can cut
// the path between a program and its server while both stay up, or hold
// what the server sends at a point of the test's choosing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qor_test {

class tcp_forwarder {
public:
    // Listens on `listen_port` (0: a free one).
    explicit tcp_forwarder(std::uint16_t target_port, std::uint16_t listen_port = 0);
    ~tcp_forwarder();
    tcp_forwarder(const tcp_forwarder&) = delete;
    tcp_forwarder& operator=(const tcp_forwarder&) = delete;

    std::uint16_t port() const { return port_; }
    // Closes every forwarded connection; new connections are forwarded again.
    void cut();
    // While down, new connections are closed at once (and not counted).
    void set_down(bool down) { down_ = down; }
    // From now on at most `bytes` more go from the target to the connected
    // programs (all connections together); the rest waits at the target
    // until release().
    void hold_after(std::size_t bytes);
    void release();
    // How many connections were accepted so far.
    int accepted() const { return accepted_; }

private:
    struct pair {
        int a;
        int b;
    };
    void serve();
    void accept_one();
    // Moves up to `most` readable bytes from one end of a pair to the other:
    // how many, -1 when the connection ended.
    static long long pump(int from, int to, std::size_t most);
    // How much the target may still send now.
    std::size_t allowance() const;
    void spend(long long bytes);
    void wake();

    std::atomic<bool> down_{false};
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // a pipe that wakes the serving thread
    std::uint16_t port_ = 0;
    const std::uint16_t target_port_;
    std::atomic<int> accepted_{0};
    static constexpr long long unlimited = -1;
    std::atomic<long long> allowance_{unlimited};  // the serving thread spends it
    std::atomic<bool> stopping_{false};
    std::mutex lock_;  // guards pairs_ and cut_wanted_
    std::vector<pair> pairs_;
    bool cut_wanted_ = false;
    std::thread thread_;
};

}  // namespace qor_test
