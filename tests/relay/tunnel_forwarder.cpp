/*
 * Forwards each TCP connection accepted on a loopback port through the relay's HTTP tunnel. Each
 * connection gets its own thread, which opens one GET and one POST connection to the relay under a
 * fresh random id. The first GET must be answered before any POST goes out. After that, one thread
 * turns each GET answer's body into bytes for the local peer and asks again, while the calling
 * thread cuts local bytes into fixed-size POST bodies. Every socket is recorded under lock_, so
 * the destructor can shut them all, join the threads and only then close the descriptors.
 */
#include "tests/relay/tunnel_forwarder.h"

#include "tests/app/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

namespace relay_test {
namespace {

// Returns a socket connected to the relay's loopback port, or -1 when socket or connect fails.
// Nagle's delay is turned off so small request heads and chunks go out at once.
int connect_to(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = qor_test::loopback_address(port);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a closed peer show up as
// a failed send instead of SIGPIPE.
bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool send_all(int fd, const std::string& text) { return send_all(fd, text.data(), text.size()); }

// Reads an answer's head byte by byte; returns its Content-Length, or -1
// when the connection ended or the status is not 200.
long long read_answer_head(int fd) {
    std::string head;
    char c = 0;
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
        if (recv(fd, &c, 1, 0) != 1) return -1;
        head += c;
    }
    if (head.rfind("HTTP/1.1 200 ", 0) != 0) return -1;
    const std::size_t field = head.find("Content-Length: ");
    if (field == std::string::npos) return -1;
    // Skips the 16 characters of the field name, and stoll stops at the CR, so "Content-Length:
    // 42" followed by CR LF gives 42. A head without the field counts as failed.
    return std::stoll(head.substr(field + 16));
}

std::string tunnel_path(std::uint64_t id, std::uint16_t port) {
    return "/cgi-bin/qor.cgi?id=" + std::to_string(id) + "&port=" + std::to_string(port);
}

}  // namespace

tunnel_forwarder::tunnel_forwarder(std::uint16_t relay_port, std::size_t post_budget)
    : relay_port_(relay_port), post_budget_(post_budget) {
    const qor_test::loopback_listener listener = qor_test::listen_on_loopback("the tunnel forwarder", 16);
    listener_ = listener.fd;
    port_ = listener.port;
    acceptor_ = std::thread([this] { accept_loop(); });
}

tunnel_forwarder::~tunnel_forwarder() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(lock_);
        shut(sockets_);
        // The threads are taken out under the lock but joined outside it, because carry takes
        // lock_ to record its relay sockets.
        threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
    // Descriptors are closed only after every thread is joined, so none is closed while a thread
    // may still use it.
    for (const int fd : sockets_) close(fd);
}

void tunnel_forwarder::shut(const std::vector<int>& sockets) {
    for (const int fd : sockets) shutdown(fd, SHUT_RDWR);
}

void tunnel_forwarder::accept_loop() {
    while (!stopping_) {
        const int local = accept(listener_, nullptr, nullptr);
        if (local < 0) return;
        std::lock_guard guard(lock_);
        sockets_.push_back(local);
        threads_.emplace_back([this, local] { carry(local); });
    }
}

void tunnel_forwarder::carry(int local) {
    std::random_device entropy;
    const std::uint64_t id =
        ((std::uint64_t(entropy()) << 32) | entropy()) & 0x7FFF'FFFF'FFFF'FFFFull;
    const int get = connect_to(relay_port_);
    const int post = connect_to(relay_port_);
    {
        std::lock_guard guard(lock_);
        for (const int fd : {get, post}) {
            if (fd >= 0) sockets_.push_back(fd);
        }
    }
    if (get < 0 || post < 0) {
        shut({local, get, post});
        return;
    }
    // The relay takes a POST only once its tunnel's first GET is there.
    const long long first_body = request_body(get, id);
    if (first_body < 0) {
        shut({local, get, post});
        return;
    }
    // Each direction shuts all three sockets when it ends, which wakes the other direction's
    // blocked recv so both return and the join finishes.
    std::thread down([this, local, get, post, id, first_body] {
        carry_down(local, get, id, first_body);
        shut({local, get, post});
    });
    carry_up(local, post, id);
    shut({local, get, post});
    down.join();
}

long long tunnel_forwarder::request_body(int get, std::uint64_t id) {
    ++gets_;
    if (!send_all(get, "GET " + tunnel_path(id, relay_port_) +
                           " HTTP/1.1\r\nHost: relay\r\nConnection: keep-alive\r\n\r\n")) {
        return -1;
    }
    return read_answer_head(get);
}

void tunnel_forwarder::carry_down(int local, int get, std::uint64_t id, long long left) {
    char buffer[16384];
    while (left >= 0) {
        while (left > 0) {
            const ssize_t got = recv(get, buffer, std::min<long long>(left, sizeof buffer), 0);
            if (got <= 0 || !send_all(local, buffer, static_cast<std::size_t>(got))) return;
            left -= got;
        }
        // An answer with an empty body leads straight to the next GET, and -1 from a failed GET
        // ends the loop.
        left = request_body(get, id);
    }
}

void tunnel_forwarder::carry_up(int local, int post, std::uint64_t id) {
    char buffer[16384];
    std::size_t budget = 0;
    while (true) {
        const ssize_t got = recv(local, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(got)) {
            if (budget == 0) {
                ++posts_;
                if (!send_all(post, "POST http://relay" + tunnel_path(id, relay_port_) +
                                        " HTTP/1.1\r\nHost: relay\r\nContent-Length: " +
                                        std::to_string(post_budget_) + "\r\n\r\n")) {
                    return;
                }
                budget = post_budget_;
            }
            // With post_budget_ 10 and 25 bytes read, two full POSTs of 10 are sent and answered.
            // The third POST gets its head and 5 bytes and stays open with 5 owed until more local
            // bytes arrive.
            const std::size_t size = std::min(budget, static_cast<std::size_t>(got) - done);
            if (!send_all(post, buffer + done, size)) return;
            done += size;
            budget -= size;
            // The next POST goes out only after this one's answer, which must be a 200 with
            // Content-Length 0. Anything else ends the upward direction.
            if (budget == 0 && read_answer_head(post) != 0) return;
        }
    }
}

}  // namespace relay_test
