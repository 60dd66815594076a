#pragma once
// The embedding process's side of the notifications: the abstract datagram
// socket "qor-notify-<target>", bound for the life of the object.

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "app/parent_notifier.h"

namespace qor_test {

class notification_socket {
public:
    // Each receive waits up to `wait_ms` (0: not at all).
    notification_socket(std::uint32_t target, int wait_ms) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | (wait_ms == 0 ? SOCK_NONBLOCK : 0), 0);
        const qor::notification_address at = qor::make_notification_address(target);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&at.address), at.length) == 0;
        const timeval limit{wait_ms / 1000, (wait_ms % 1000) * 1000};
        if (wait_ms > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~notification_socket() { ::close(fd_); }
    notification_socket(const notification_socket&) = delete;
    notification_socket& operator=(const notification_socket&) = delete;

    bool bound() const { return bound_; }
    // The next datagram; empty when none came in time.
    std::vector<std::uint8_t> receive() {
        std::vector<std::uint8_t> bytes(64);
        const ssize_t got = ::recv(fd_, bytes.data(), bytes.size(), 0);
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return bytes;
    }
    // Every datagram waiting now (for a socket made with wait_ms 0).
    std::vector<std::vector<std::uint8_t>> drain() {
        std::vector<std::vector<std::uint8_t>> out;
        for (std::vector<std::uint8_t> d = receive(); !d.empty(); d = receive()) out.push_back(d);
        return out;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace qor_test
