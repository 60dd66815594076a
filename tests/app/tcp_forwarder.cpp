/*
 * Runs a loopback TCP forwarder on its own thread: the constructor opens the listener and a wake
 * pipe, then starts serve(), which polls the pipe, the listener and both ends of every pair. Each
 * accepted connection is joined to a new connection to the target and kept in pairs_, and serve()
 * copies pairs_ under lock_ each round and pumps bytes both ways. Calls from the test thread only
 * set shared state and write a byte to the pipe, so the waiting poll() returns and the next round
 * sees the change. Bytes from the target are metered by allowance_, which hold_after() sets and
 * spend() lowers.
 */
#include "tests/app/tcp_forwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "tests/app/loopback_listener.h"

namespace qor_test {
namespace {


}  // namespace

tcp_forwarder::tcp_forwarder(std::uint16_t target_port, std::uint16_t listen_port)
    : target_port_(target_port) {
    // The listener is bound before the thread starts, so port() is valid as soon as construction
    // returns.
    const loopback_listener listener = listen_on_loopback("the forwarder", 64, listen_port);
    listener_ = listener.fd;
    port_ = listener.port;
    // serve() polls the read end; one byte on the write end cuts short a poll that would otherwise
    // wait up to a second.
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("the forwarder has no pipe");
    // The thread starts last, after every member it reads has been set.
    thread_ = std::thread([this] { serve(); });
}

tcp_forwarder::~tcp_forwarder() {
    // Set before the wake byte, so the woken loop sees it when it returns to the top and ends.
    stopping_ = true;
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
    // Pairs are closed only after join, when no round can still be polling or pumping them.
    for (const pair& p : pairs_) {
        ::close(p.a);
        ::close(p.b);
    }
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void tcp_forwarder::cut() {
    {
        std::lock_guard guard(lock_);
        // Only a flag: serve() closes the pairs on its own thread, so no descriptor is closed
        // while that thread uses it.
        cut_wanted_ = true;
    }
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
}

void tcp_forwarder::hold_after(std::size_t bytes) {
    // Example: hold_after(100) stores 100; when the target then sends 60 bytes, spend() leaves 40,
    // the next read is capped at 40, and after that the target's end is no longer polled.
    allowance_ = static_cast<long long>(bytes);
    // The next round rebuilds the poll set with the new allowance.
    wake();
}

void tcp_forwarder::release() {
    // Waking lets the held target ends be polled again, so the bytes waiting in their sockets
    // flow.
    allowance_ = unlimited;
    wake();
}

void tcp_forwarder::wake() {
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
}

void tcp_forwarder::spend(long long bytes) {
    // release() may meanwhile have lifted the hold: then nothing is spent.
    long long left = allowance_;
    // On a failed exchange `left` is reloaded with the current value; if release() stored
    // unlimited meanwhile the loop stops without spending, and the result never drops below zero.
    while (left != unlimited && !allowance_.compare_exchange_weak(left, std::max(0LL, left - bytes))) {
    }
}

std::size_t tcp_forwarder::allowance() const {
    const long long left = allowance_;
    // Capped at the pump buffer size: unlimited and 100000 both give 65536, 40 gives 40, and 0
    // makes serve() stop reading the target.
    return left == unlimited ? std::size_t{65536} : static_cast<std::size_t>(std::min(left, 65536LL));
}

void tcp_forwarder::accept_one() {
    const int incoming = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept is ignored; the listener is polled again next round.
    if (incoming < 0) return;
    // Closed before the count below, so accepted() leaves these out.
    if (down_) {
        ::close(incoming);
        return;
    }
    const int outgoing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = loopback_address(target_port_);
    // If the target cannot be reached, the program's side is closed at once, so it sees the
    // connection end.
    if (outgoing < 0 ||
        ::connect(outgoing, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        ::close(incoming);
        if (outgoing >= 0) ::close(outgoing);
        return;
    }
    // Counted only once both ends are up.
    ++accepted_;
    std::lock_guard guard(lock_);
    pairs_.push_back({incoming, outgoing});
}

long long tcp_forwarder::pump(int from, int to, std::size_t most) {
    char buffer[65536];
    // Reads at most `most`, so a held target never gives more than its allowance.
    const ssize_t got = ::recv(from, buffer, std::min(most, sizeof buffer), 0);
    // 0 is an orderly close and a negative value an error; both end the pair.
    if (got <= 0) return -1;
    // send may take only part of the buffer, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error instead of SIGPIPE.
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = ::send(to, buffer + sent, static_cast<std::size_t>(got - sent),
                                 MSG_NOSIGNAL);
        if (n <= 0) return -1;
        sent += n;
    }
    return got;
}

void tcp_forwarder::serve() {
    while (!stopping_) {
        std::vector<pair> pairs;
        {
            std::lock_guard guard(lock_);
            // Handled before the copy below, so closed descriptors are never polled.
            if (cut_wanted_) {
                for (const pair& p : pairs_) {
                    ::close(p.a);
                    ::close(p.b);
                }
                pairs_.clear();
                cut_wanted_ = false;
            }
            // Pumping works on this copy without holding lock_; pairs that accept_one adds this
            // round are polled from the next round.
            pairs = pairs_;
        }
        // Index 0 is the pipe and 1 the listener; each pair then takes two entries, program side
        // first, which the loop below reads back as 2 + 2i and 3 + 2i.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // A held target is not read: its bytes wait in its socket.
        const std::size_t target_may_send = allowance();
        for (const pair& p : pairs) {
            fds.push_back({p.a, POLLIN, 0});
            fds.push_back({p.b, static_cast<short>(target_may_send > 0 ? POLLIN : 0), 0});
        }
        // A timeout or failure just starts a new round, which checks stopping_ again.
        if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
        if (fds[0].revents != 0) {
            char drain[64];
            (void)!::read(wake_[0], drain, sizeof drain);
        }
        if (fds[1].revents != 0) accept_one();
        std::vector<pair> ended;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const pollfd& a = fds[2 + 2 * i];
            const pollfd& b = fds[3 + 2 * i];
            bool ok = a.revents == 0 || pump(a.fd, b.fd, 65536) >= 0;
            // allowance() is read again because hold_after() may have lowered it since the poll
            // set was built.
            if (ok && b.revents != 0 && allowance() > 0) {
                const long long moved = pump(b.fd, a.fd, allowance());
                ok = moved >= 0;
                if (ok) spend(moved);
            }
            // Ended pairs are closed after the loop, under the lock.
            if (!ok) ended.push_back(pairs[i]);
        }
        if (ended.empty()) continue;
        std::lock_guard guard(lock_);
        for (const pair& e : ended) {
            for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
                // A pair is found by its program-side descriptor, unique among open pairs.
                if (it->a == e.a) {
                    ::close(it->a);
                    ::close(it->b);
                    pairs_.erase(it);
                    break;
                }
            }
        }
    }
}

}  // namespace qor_test
