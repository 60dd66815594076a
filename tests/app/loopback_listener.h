#pragma once
// Loopback sockets for the test servers: a listener on a port the kernel
// picks, and the address of a loopback port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qor_test {

inline sockaddr_in loopback_address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

struct loopback_listener {
    int fd = -1;
    std::uint16_t port = 0;
};

// Listens on 127.0.0.1 on `port` (0: a kernel-chosen one); throws naming `who`.
inline loopback_listener listen_on_loopback(const std::string& who, int backlog,
                                            std::uint16_t port = 0) {
    loopback_listener listener;
    listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener.fd >= 0 && port != 0) {
        const int on = 1;
        ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address = loopback_address(port);
    socklen_t length = sizeof address;
    if (listener.fd < 0 ||
        ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd, backlog) != 0 ||
        ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener.fd >= 0) ::close(listener.fd);
        throw std::runtime_error(who + " could not listen on a loopback port");
    }
    listener.port = ntohs(address.sin_port);
    return listener;
}

// A loopback port where nothing listens now (connections to it are refused,
// or a test server may take it).
inline std::uint16_t unused_loopback_port() {
    const loopback_listener probe = listen_on_loopback("the port probe", 1);
    ::close(probe.fd);
    return probe.port;
}

}  // namespace qor_test
