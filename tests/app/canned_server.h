#pragma once
// A server for tests that is no relay: it accepts every connection, sends
// each the same canned bytes (none: it stays silent) and keeps it open.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qor_test {

class canned_server {
public:
    explicit canned_server(std::string answer);
    ~canned_server();
    canned_server(const canned_server&) = delete;
    canned_server& operator=(const canned_server&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void serve();

    const std::string answer_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<int> connections_;  // owned by the serving thread until it ends
    std::thread thread_;
};

}  // namespace qor_test
