#pragma once
// Some tests must listen on a fixed loopback port (80 or 443: the programs
// go there by design). Such a test holds this lock while it uses the port, so
// that these tests take the port in turn, whether they run in this process,
// in test processes run in parallel or in another checkout's run on the same
// machine. The lock is an abstract socket name: it goes with the process
// that held it, and nothing is left behind.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace qor_test {

class fixed_port_lock {
public:
    explicit fixed_port_lock(std::uint16_t port) {
        const std::string name = "qor-test-port-" + std::to_string(port);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: leading zero
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (true) {
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0) return;
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            if (std::chrono::steady_clock::now() > give_up) {
                throw std::runtime_error("port " + std::to_string(port) +
                                         " stayed taken by another test for 10 minutes");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~fixed_port_lock() {
        if (fd_ >= 0) ::close(fd_);
    }
    fixed_port_lock(const fixed_port_lock&) = delete;
    fixed_port_lock& operator=(const fixed_port_lock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace qor_test
