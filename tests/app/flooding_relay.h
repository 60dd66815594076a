#pragma once
// A hostile relay for tests: it accepts the multiplexer's opening like the
// relay, then floods each connection with incoming control calls carrying
// `call_text`, until the program closes the connection or
// `calls_per_connection` have gone out. It keeps a few calls in flight: the
// next goes out when the program has answered an earlier one, so the calls
// pile up behind the program's answers (in its request queue), not in its
// network buffers. What else the program sends is read and dropped.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace qor_test {

class flooding_relay {
public:
    flooding_relay(const std::string& call_text, std::size_t calls_per_connection);
    ~flooding_relay();
    flooding_relay(const flooding_relay&) = delete;
    flooding_relay& operator=(const flooding_relay&) = delete;

    std::uint16_t port() const { return port_; }
    // Connections the program closed during their flood.
    int closed_by_program() const { return closed_by_program_; }
    // Connections that took the whole flood.
    int flooded_to_the_end() const { return flooded_to_the_end_; }
    // Calls the program answered, on all connections.
    std::size_t calls_answered() const { return calls_answered_; }

private:
    void serve();
    // Answers the opening, then floods; false when the program closed first.
    bool flood(int fd);

    const std::string call_frame_;
    const std::size_t calls_per_connection_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> closed_by_program_{0};
    std::atomic<int> flooded_to_the_end_{0};
    std::atomic<std::size_t> calls_answered_{0};
    std::thread thread_;
};

}  // namespace qor_test
