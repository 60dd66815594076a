#pragma once
// A UDP forwarder for tests: the programs send to its loopback port; each
// sender gets a socket of its own towards the target port, so the server
// sees one peer per sender. Datagrams of both directions are impaired by a
// seeded generator: a share of them is dropped, duplicated or held back
// behind the next one. The test can also drop the next reliable-UDP SYNs
// and reset every connection that crossed it (an RST to both ends, as a
// middlebox that forgets its state would cause).

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

namespace qor_test {

class udp_forwarder {
public:
    // `percent`: the share of datagrams dropped, of those duplicated and of
    // those reordered, each way.
    udp_forwarder(std::uint16_t target_port, int percent, std::uint32_t seed);
    ~udp_forwarder();
    udp_forwarder(const udp_forwarder&) = delete;
    udp_forwarder& operator=(const udp_forwarder&) = delete;

    std::uint16_t port() const { return port_; }
    // The next `count` SYNs towards the target are dropped.
    void drop_syns(int count) { syns_to_drop_ = count; }
    int syns_dropped() const { return syns_dropped_; }
    // Sends an RST for every connection id seen so far to both of its ends.
    void reset_all();
    // Datagrams carried, dropped, duplicated and reordered so far.
    struct tally {
        std::uint64_t carried = 0, dropped = 0, duplicated = 0, reordered = 0;
    };
    tally counts() const;

private:
    struct held {
        int fd = -1;
        sockaddr_in to{};
        std::string bytes;
    };
    void serve();
    // Each takes one datagram; false when none was waiting.
    bool from_program();
    bool from_target(int fd, const sockaddr_in& program);
    void release_held();
    // Sends `bytes` impaired; `held_back` keeps a reordered datagram of this
    // direction until the next one has gone.
    void forward(int fd, const sockaddr_in& to, const std::string& bytes, held& held_back);
    void note_id(const std::string& bytes, int fd, const sockaddr_in& program);
    bool chance();

    const std::uint16_t target_port_;
    const int percent_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> syns_to_drop_{0};
    std::atomic<int> syns_dropped_{0};
    std::atomic<bool> reset_wanted_{false};

    // Used by the serving thread only, except where the lock says.
    std::mt19937 random_;
    struct route {
        int fd = -1;
        held towards_target;
        held towards_program;
    };
    std::map<std::pair<std::uint32_t, std::uint16_t>, route> routes_;  // by the program's address
    std::map<int, sockaddr_in> programs_;                                // socket -> program
    struct connection {
        int fd = -1;
        sockaddr_in program{};
    };
    std::map<std::uint64_t, connection> ids_;
    mutable std::mutex lock_;  // guards tally_
    tally tally_;
    std::thread thread_;
};

}  // namespace qor_test
