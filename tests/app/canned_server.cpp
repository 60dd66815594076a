/*
 * Opens a loopback listener in the constructor and accepts connections on a thread until the
 * destructor sets stopping_; each accepted socket gets the answer once and stays open until
 * destruction.
 */
#include "tests/app/canned_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "tests/app/loopback_listener.h"

namespace qor_test {

canned_server::canned_server(std::string answer) : answer_(std::move(answer)) {
    const loopback_listener listener = listen_on_loopback("the canned server", 16);
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
}

canned_server::~canned_server() {
    // poll waits at most 100 ms, so the thread sees stopping_ soon; connections_ is closed only
    // after join, once the thread no longer touches it.
    stopping_ = true;
    thread_.join();
    for (const int fd : connections_) ::close(fd);
    ::close(listener_);
}

void canned_server::serve() {
    while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        connections_.push_back(fd);
        if (!answer_.empty()) (void)!::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    }
}

}  // namespace qor_test
