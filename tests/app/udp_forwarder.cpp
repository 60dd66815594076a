/*
 * Runs an impairing UDP relay between programs and a target on one serving thread. from_program()
 * reads the shared listener, gives each new sender address a socket of its own in routes_ and
 * programs_, and sends towards the target; from_target() reads those sockets and answers through
 * the listener. forward() draws drop, reorder and duplicate decisions from one seeded generator,
 * keeping at most one held datagram per direction of each route, and release_held() sends the held
 * ones when poll() finds nothing to do. Test-thread calls only set atomics and write to the wake
 * pipe; tally_ is read across threads under lock_.
 */
#include "tests/app/udp_forwarder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "rpt/rudp_datagram.h"
#include "tests/app/loopback_listener.h"

namespace qor_test {
namespace {

// Datagrams read from one socket before the others get their turn.
constexpr int max_reads = 64;

// Non-blocking, so the read loops in serve() stop when nothing is left instead of blocking the
// thread.
int udp_socket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::runtime_error("the UDP forwarder has no socket");
    return fd;
}

// Send results are ignored; a datagram lost here looks like any dropped one.
void send_to(int fd, const sockaddr_in& to, const std::string& bytes) {
    (void)::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to);
}

}  // namespace

udp_forwarder::udp_forwarder(std::uint16_t target_port, int percent, std::uint32_t seed)
    : target_port_(target_port), percent_(percent), random_(seed) {
    listener_ = udp_socket();
    // Bound to port 0, then getsockname() reads back the port the kernel chose.
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("the UDP forwarder cannot bind");
    }
    port_ = ntohs(address.sin_port);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("the UDP forwarder has no pipe");
    thread_ = std::thread([this] { serve(); });
}

udp_forwarder::~udp_forwarder() {
    stopping_ = true;
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
    // The per-program sockets are closed only after join, when serve() no longer polls them.
    for (const auto& [fd, program] : programs_) ::close(fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void udp_forwarder::reset_all() {
    // Only a flag: the serving thread builds and sends the RSTs at the top of its next round.
    reset_wanted_ = true;
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
}

udp_forwarder::tally udp_forwarder::counts() const {
    std::lock_guard guard(lock_);
    return tally_;
}

bool udp_forwarder::chance() {
    // Each call draws one value in 0..99; with percent 10 the values 0..9 hit, one draw in ten.
    return std::uniform_int_distribution<int>(0, 99)(random_) < percent_;
}

void udp_forwarder::forward(int fd, const sockaddr_in& to, const std::string& bytes,
                            held& held_back) {
    std::lock_guard guard(lock_);
    ++tally_.carried;
    // Drop is decided first, then reorder (only while nothing of this direction is held), then
    // send with a possible duplicate; with percent 10 and nothing held, a datagram is dropped in
    // 10% of cases and held in 9%.
    if (chance()) {
        ++tally_.dropped;
    } else if (held_back.fd < 0 && chance()) {
        ++tally_.reordered;
        held_back = {fd, to, bytes};
        // Returning here leaves the held datagram for the next one of this direction, or for
        // release_held().
        return;
    } else {
        send_to(fd, to, bytes);
        if (chance()) {
            ++tally_.duplicated;
            send_to(fd, to, bytes);
        }
    }
    // A held datagram follows the next one, even a dropped one, so it arrives one place late.
    if (held_back.fd >= 0) {
        const held late = std::exchange(held_back, held{});
        send_to(late.fd, late.to, late.bytes);
    }
}

void udp_forwarder::note_id(const std::string& bytes, int fd, const sockaddr_in& program) {
    // Maps each decodable connection id to the socket and program it used, so reset_all() can
    // address both ends; a later datagram of the same id overwrites the entry.
    if (const auto d = mirn::decode_datagram(bytes)) ids_[d->id] = {fd, program};
}

bool udp_forwarder::from_program() {
    char buffer[4096];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(listener_, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) return false;
    const std::string bytes(buffer, static_cast<std::size_t>(got));
    // Keyed by the sender's IPv4 address and port; the first datagram creates an empty route whose
    // fd is -1.
    route& r = routes_[{from.sin_addr.s_addr, from.sin_port}];
    if (r.fd < 0) {
        r.fd = udp_socket();
        programs_[r.fd] = from;
    }
    // Noted before the SYN check, so a connection whose SYNs are dropped still gets an RST on a
    // reset.
    note_id(bytes, r.fd, from);
    const auto d = mirn::decode_datagram(bytes);
    // Only datagrams whose flags equal syn exactly count; a dropped SYN skips forward() and the
    // tally.
    if (d && d->flags == mirn::rudp_flags::syn && syns_to_drop_ > 0) {
        --syns_to_drop_;
        ++syns_dropped_;
        return true;
    }
    forward(r.fd, loopback_address(target_port_), bytes, r.towards_target);
    return true;
}

bool udp_forwarder::from_target(int fd, const sockaddr_in& program) {
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0) return false;
    // The route already exists: from_program() created it together with this socket.
    route& r = routes_[{program.sin_addr.s_addr, program.sin_port}];
    // Replies leave from the listener, so the program hears them from the port it sent to.
    forward(listener_, program, std::string(buffer, static_cast<std::size_t>(got)),
            r.towards_program);
    return true;
}

void udp_forwarder::release_held() {
    std::lock_guard guard(lock_);
    for (auto& [address, r] : routes_) {
        for (held* h : {&r.towards_target, &r.towards_program}) {
            if (h->fd < 0) continue;
            const held late = std::exchange(*h, held{});
            send_to(late.fd, late.to, late.bytes);
        }
    }
}

void udp_forwarder::serve() {
    while (!stopping_) {
        // exchange() clears the flag, so several reset_all() calls before this round give one
        // round of RSTs.
        if (reset_wanted_.exchange(false)) {
            for (const auto& [id, c] : ids_) {
                mirn::rudp_datagram rst;
                rst.flags = mirn::rudp_flags::rst;
                rst.id = id;
                const std::string bytes = mirn::encode_datagram(rst);
                // RSTs go out unimpaired: to the program through the listener, and to the target
                // through that connection's own socket.
                send_to(listener_, c.program, bytes);
                send_to(c.fd, loopback_address(target_port_), bytes);
            }
        }
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& [fd, program] : programs_) watched.push_back({fd, POLLIN, 0});
        // With a 100 ms timeout a held datagram waits about that long when no more traffic comes;
        // a failed poll also releases.
        if (::poll(watched.data(), watched.size(), 100) <= 0) {
            release_held();  // a quiet moment: what was held back goes now
            continue;
        }
        if (watched[0].revents != 0) {
            char drain[16];
            (void)!::read(wake_[0], drain, sizeof drain);
        }
        // At most max_reads datagrams from the listener, fewer once from_program() finds none
        // waiting.
        for (int n = 0; watched[1].revents != 0 && n < max_reads && from_program(); ++n) {
        }
        for (std::size_t i = 2; i < watched.size(); ++i) {
            // programs_ only grows on this thread, so every socket in the poll set is still in it.
            const sockaddr_in program = programs_.at(watched[i].fd);
            for (int n = 0; watched[i].revents != 0 && n < max_reads && from_target(watched[i].fd, program); ++n) {
            }
        }
    }
}

}  // namespace qor_test
