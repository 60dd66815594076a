/*
 * Runs a small HTTP server on loopback for tunnel tests, driven by the test's script. The
 * constructor opens the listener and starts `accept_loop` on its own thread. That loop records
 * each accepted fd and starts a `serve` thread for it. `serve` reads request heads one at a time,
 * parses them into `web_request`, appends each to `seen_`, then hands the request and fd to the
 * script. `lock_` guards `seen_`, `fds_` and `threads_` across all these threads. The destructor
 * must stop accepting first, then unblock and join the connection threads, and only then close
 * their fds.
 */
#include "tests/transports/scripted_web_server.h"

#include "tests/app/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tunnel_test {
namespace {

// Reads a head up to its empty line; false when the connection ends first.
bool read_head(int fd, std::string& head) {
    head.clear();
    char c = 0;
    // Reads one byte per `recv`, so nothing past the blank line is taken and the body stays on the
    // socket for the script. The size check keeps `compare` from reaching before the start of a
    // head shorter than 4 bytes.
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
        if (recv(fd, &c, 1, 0) != 1) return false;
        head += c;
    }
    return true;
}

web_request parse(const std::string& head) {
    web_request request;
    // Example: for "GET /x HTTP/1.1" the method is "GET" (up to the first space) and the URI is
    // "/x" (between the first and second space).
    const std::size_t space = head.find(' ');
    request.method = head.substr(0, space);
    request.uri = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    const std::size_t length = head.find("Content-Length: ");
    // 16 is the length of "Content-Length: ". `stoul` stops at the first non-digit, the "\r". The
    // header name must match in exactly this case.
    if (length != std::string::npos) request.body_size = std::stoul(head.substr(length + 16));
    // Only the header's presence is recorded, never its value.
    request.credentials = head.find("Proxy-Authorization: ") != std::string::npos;
    // Searching with the leading "\r\n" keeps the match at the start of a header line. 8 is the
    // length of "\r\nHost: ", and the value runs to the next line break.
    if (const std::size_t host = head.find("\r\nHost: "); host != std::string::npos) {
        request.host = head.substr(host + 8, head.find("\r\n", host + 8) - host - 8);
    }
    return request;
}

}  // namespace

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Loops because `send` may take only part of the buffer. MSG_NOSIGNAL makes a write to a
        // closed peer return an error rather than raise SIGPIPE in the test process.
        const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

bool read_exactly(int fd, std::size_t size, std::string& bytes) {
    // Sizes the string first so `recv` can write straight into it.
    bytes.assign(size, '\0');
    std::size_t have = 0;
    while (have < size) {
        const ssize_t got = recv(fd, bytes.data() + have, size - have, 0);
        // 0 means the peer closed before `size` bytes came, so the read fails.
        if (got <= 0) return false;
        have += static_cast<std::size_t>(got);
    }
    return true;
}

scripted_web_server::scripted_web_server(script answer, std::uint16_t port) : script_(std::move(answer)) {
    // A `port` of 0 lets the kernel choose one, and `port_` reports the port actually bound.
    const qor_test::loopback_listener listener =
        qor_test::listen_on_loopback("the scripted web server", 16, port);
    listener_ = listener.fd;
    port_ = listener.port;
    // `listener_` is set before the thread starts, because `accept_loop` reads it.
    acceptor_ = std::thread([this] { accept_loop(); });
}

void scripted_web_server::stop_listening() {
    // `call_once` lets both the test and the destructor call this without closing the fd twice.
    // `shutdown` wakes an `accept` blocked in the acceptor thread, which then returns an error.
    std::call_once(listener_closed_, [this] {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
    });
}

scripted_web_server::~scripted_web_server() {
    stop_listening();
    // Joining the acceptor first means no new fd or thread can be added after this point.
    acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(lock_);
        // Shutting down each connection makes a `recv` blocked in `serve` return, so its thread
        // can end.
        for (const int fd : fds_) shutdown(fd, SHUT_RDWR);
        // The threads are swapped out so they are joined without holding `lock_`. `serve` takes
        // `lock_` to record requests.
        threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
    // Closing only after every join means no `serve` thread still uses one of these fd numbers.
    for (const int fd : fds_) close(fd);
}

void scripted_web_server::accept_loop() {
    while (true) {
        const int fd = accept(listener_, nullptr, nullptr);
        // Fails once `stop_listening` has closed the listener, which ends the thread.
        if (fd < 0) return;
        std::lock_guard guard(lock_);
        fds_.push_back(fd);
        threads_.emplace_back([this, fd] { serve(fd); });
    }
}

void scripted_web_server::serve(int fd) {
    std::string head;
    // Serves requests one after another on the same connection until the head read fails or the
    // script returns false.
    while (read_head(fd, head)) {
        const web_request request = parse(head);
        {
            std::lock_guard guard(lock_);
            seen_.push_back(request);
        }
        if (!script_(request, fd)) return;
    }
    // Counted only when the head read fails, not when the script ended the connection.
    ++closed_by_client_;
}

int scripted_web_server::requests(const std::string& method) const {
    std::lock_guard guard(lock_);
    int count = 0;
    // The comparison gives 0 or 1, which is added to the count.
    for (const web_request& request : seen_) count += request.method == method;
    return count;
}

std::vector<web_request> scripted_web_server::seen() const {
    std::lock_guard guard(lock_);
    // Returns a copy taken under the lock, so the caller can read it while connections still run.
    return seen_;
}

}  // namespace tunnel_test
