/*
 * Wraps an IPv4 socket handle for stream and datagram use, routing reads and writes through
 * session_ when one is set. A non-blocking send never waits: bytes the system refuses are kept in
 * pending_ and written by later send calls, with pending_offset_ marking how far the front piece
 * has gone. connect and receive also have timed variants that wait with poll. A process-wide
 * counter of socket objects is logged at each construction and destruction.
 */
#include "rpt/socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

#include "core/format.h"
#include "core/log.h"
#include "rpt/socket_error.h"
#include "rpt/socket_settings.h"

namespace mirn {
namespace {

// Atomic, so object_count can read it without a lock.
std::atomic<long> g_object_count{0};

// Pending output smaller than this takes later sends into the same piece, so
// that a flush makes few large writes.
constexpr std::size_t gathered_piece_size = 64 * 1024;

void log_object_count(long count) {
    log({"socket"}, (format("socket objects count: %1%") % count).str());
}

bool would_block(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

socket_kind checked_kind(socket_kind kind) {
    if (kind != socket_kind::stream && kind != socket_kind::datagram) {
        MIRN_THROW_LOCATION("mirn::socket::socket_init");
    }
    return kind;
}

int open_handle(socket_kind kind) {
    const int type = kind == socket_kind::stream ? SOCK_STREAM : SOCK_DGRAM;
    const int handle = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (handle < 0) throw_socket_error("socket");
    return handle;
}

// Clamping before multiplying keeps the product within int: 5 gives 5000, a negative value gives 0
// (poll returns at once), a huge one INT_MAX / 1000 * 1000.
int seconds_to_ms(int seconds) {
    return std::clamp(seconds, 0, INT_MAX / 1000) * 1000;
}

// Reads at most `maximum` bytes into `data` with `read` (a recv-like call
// named `call`): false with `data` empty when the system would block.
template <class Read>
bool receive_with(std::string& data, std::size_t maximum, const char* call, Read read) {
    // A zero-byte read would return like a closed peer, true with empty data, so it is refused.
    if (maximum == 0) {
        throw exception("mirn::socket::receive", 20003, nullptr,
                        {"receive needs room for at least one byte"});
    }
    data.resize(maximum);
    for (;;) {
        // EINTR retries; would-block clears data and returns false; a result of 0, a peer that
        // closed the stream, returns true with data empty.
        const long n = read(data.data(), maximum);
        if (n >= 0) {
            data.resize(static_cast<std::size_t>(n));
            return true;
        }
        const int error = errno;
        if (error == EINTR) continue;
        data.clear();
        if (would_block(error)) return false;
        throw socket_error(call, error);
    }
}

[[noreturn]] void throw_connect_failed(const exception& cause) {
    throw exception("mirn::socket::connect", 20005, &cause,
                    {__FILE__, __LINE__, "mirn::socket::connect"});
}

}  // namespace

sockaddr_in ipv4_address(std::uint32_t address, std::uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address);
    return result;
}

socket::socket(socket_kind kind, std::uint32_t address, std::uint16_t port, bool owns_handle)
    : kind_(checked_kind(kind)),
      address_(ipv4_address(address, port)),
      owns_handle_(owns_handle),
      handle_(open_handle(kind_)) {
    adopt();
}

socket::socket(int handle, socket_kind kind, const sockaddr_in& address, bool owns_handle)
    : kind_(checked_kind(kind)), address_(address), owns_handle_(owns_handle), handle_(handle) {
    adopt();
}

// An owned handle is closed here on failure because the destructor does not run for a constructor
// that throws.
void socket::adopt() {
    if (kind_ == socket_kind::stream) {
        try {
            socket_settings::apply_to_new(handle_);
        } catch (...) {
            if (owns_handle_) ::close(handle_);
            throw;
        }
        // Only owned handles are tracked: the set must never outlive the handle.
        if (owns_handle_) socket_settings::add_live_handle(handle_);
    }
    log_object_count(++g_object_count);
}

socket::~socket() {
    if (owns_handle_) {
        if (session_) {
            try {
                session_->shutdown();
            } catch (...) {
                // The handle closes anyway; the peer sees the connection end.
            }
        }
        // Out of the set before the number can be reused by another socket.
        if (kind_ == socket_kind::stream) socket_settings::remove_live_handle(handle_);
        ::close(handle_);
    }
    log_object_count(--g_object_count);
}

long socket::object_count() { return g_object_count.load(); }

std::uint16_t socket::local_port() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        throw_socket_error("getsockname");
    }
    return ntohs(local.sin_port);
}

// The first call starts the connect and later calls report its progress; once connected, the
// session handshake, if any, decides the result. False means one of the two steps is still under
// way.
bool socket::connect() {
    if (connect_pending_) {
        if (::connect(handle_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) !=
            0) {
            const int error = errno;
            // A step taken again while the connection is under way reports
            // EALREADY, and EISCONN once it has been made.
            if (would_block(error) || error == EALREADY || error == EINTR) return false;
            if (error != EISCONN) throw socket_error("connect", error);
        }
        connect_pending_ = false;
    }
    return session_ ? session_->handshake() : true;
}

void socket::connect(int timeout_seconds) {
    // The guard returns the socket to blocking mode on every exit, throws included.
    set_nonblocking(true);
    blocking_on_exit restore(*this);
    try {
        if (connect()) return;
    } catch (const exception& e) {
        throw_connect_failed(e);
    }
    short ready;
    try {
        ready = wait_for(POLLOUT, seconds_to_ms(timeout_seconds));
    } catch (const exception& e) {
        throw_connect_failed(e);
    }
    if (ready == 0) MIRN_THROW_NAMED(connect_timeout_e, "mirn::socket::connect");
    int error = take_error();
    // A POLLERR or POLLHUP with no stored error still counts as a failed connect.
    if (error == 0 && (ready & (POLLERR | POLLHUP))) error = ENOTCONN;
    if (error != 0) throw_connect_failed(socket_error("connect", error));
    connect_pending_ = false;
}

// Returns true when every byte has been written. With nothing pending, if 100 bytes are offered
// and the system takes 60, the other 40 are copied into a new front piece and false is returned.
bool socket::send(std::string_view data) {
    if (!has_pending_output()) {
        // The usual case writes straight from the caller's bytes; only what
        // the system does not take is copied.
        const std::size_t written = write_all(data.data(), data.size());
        if (written == data.size()) return true;
        pending_offset_ = 0;
        pending_.emplace_back(data.substr(written));
        return false;
    }
    if (!data.empty()) {
        // The front piece may be half written: only later pieces grow.
        if (pending_.size() > 1 && pending_.back().size() < gathered_piece_size) {
            pending_.back().append(data);
        } else {
            pending_.emplace_back(data);
        }
    }
    return flush_pending();
}

// Writes front pieces in order and stops at the first one left unfinished, with pending_offset_
// showing how far it got; true only once pending_ is empty.
bool socket::flush_pending() {
    while (!pending_.empty()) {
        const std::string& front = pending_.front();
        pending_offset_ += write_all(front.data() + pending_offset_, front.size() - pending_offset_);
        if (pending_offset_ < front.size()) return false;
        pending_.pop_front();
        pending_offset_ = 0;
    }
    return true;
}

// Writes in slices of at most max_write_size, e.g. 10,000 bytes with a limit of 4,096 go as 4,096,
// 4,096 and 1,808. Would-block stops the loop and returns the count so far, which may be 0.
std::size_t socket::write_all(const char* data, std::size_t size) {
    const std::size_t max_write = static_cast<std::size_t>(socket_settings::max_write_size());
    std::size_t written = 0;
    while (written < size) {
        const long n = write_some(data + written, std::min(size - written, max_write));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (would_block(errno)) break;
            throw_socket_error("send");
        }
        written += static_cast<std::size_t>(n);
    }
    return written;
}

long socket::write_some(const char* data, std::size_t size) {
    if (session_) return session_->write_some(data, size);
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
    return ::send(handle_, data, size, MSG_NOSIGNAL);
}

long socket::read_some(char* data, std::size_t size) {
    if (session_) return session_->read_some(data, size);
    return ::recv(handle_, data, size, 0);
}

bool socket::receive(std::string& data, std::size_t maximum) {
    return receive_with(data, maximum, "recv",
                        [this](char* buffer, std::size_t size) { return read_some(buffer, size); });
}

bool socket::receive(std::string& data, std::size_t maximum, int timeout_seconds) {
    // A time-out throws instead of returning false; once readable, one read is made.
    if (wait_for(POLLIN, seconds_to_ms(timeout_seconds)) == 0) {
        MIRN_THROW_NAMED(receive_timeout_e, "mirn::socket::receive");
    }
    return receive(data, maximum);
}

// A datagram cannot be split, so one longer than max_write_size is refused whole; would-block
// returns false and nothing is kept for later.
bool socket::sendto(std::string_view data, const sockaddr_in& to) {
    if (data.size() > static_cast<std::size_t>(socket_settings::max_write_size())) {
        throw exception("mirn::socket::sendto", 20004, nullptr, {"packet size to large"});
    }
    for (;;) {
        if (::sendto(handle_, data.data(), data.size(), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0) {
            return true;
        }
        if (errno == EINTR) continue;
        if (would_block(errno)) return false;
        throw_socket_error("sendto");
    }
}

// The source address is read from the raw handle, so this path is refused when session_ is set.
bool socket::receive(std::string& data, std::size_t maximum, sockaddr_in& source) {
    if (session_) {
        throw exception("mirn::socket::receive", 20003, nullptr,
                        {"source tIProcessId is not supported for SSL sockets"});
    }
    return receive_with(data, maximum, "recvfrom", [this, &source](char* buffer, std::size_t size) {
        socklen_t address_size = sizeof source;
        return static_cast<long>(::recvfrom(handle_, buffer, size, 0,
                                            reinterpret_cast<sockaddr*>(&source), &address_size));
    });
}

// Binds to the address given at construction; only stream sockets then listen, datagram sockets
// stay just bound.
void socket::listen(int backlog) {
    if (::bind(handle_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) {
        throw_socket_error("bind");
    }
    if (kind_ == socket_kind::stream && ::listen(handle_, backlog) != 0) {
        throw_socket_error("listen");
    }
}

object<socket> socket::accept() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int handle =
            ::accept4(handle_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (handle >= 0) return object<socket>(new socket(handle, socket_kind::stream, peer));
        if (errno == EINTR) continue;
        // On a non-blocking socket with no connection waiting, an empty object is returned.
        if (would_block(errno)) return {};
        throw_socket_error("accept");
    }
}

void socket::set_nonblocking(bool on) {
    int flag = on ? 1 : 0;
    if (ioctl(handle_, FIONBIO, &flag) != 0) throw_socket_error("ioctl");
}

bool socket::is_error() const { return take_error() != 0; }

blocking_on_exit::~blocking_on_exit() {
    try {
        socket_.set_nonblocking(false);
    } catch (...) {
        // Already logged; the result of the blocking work is what the caller needs.
    }
}

short socket::wait_for(short events, int timeout_ms) const {
    pollfd watched{handle_, events, 0};
    for (;;) {
        const int n = ::poll(&watched, 1, timeout_ms);
        if (n > 0) return watched.revents;
        if (n == 0) return 0;
        // An interrupted wait starts over with the whole time-out: waits are
        // bounded, and signals are rare in this process.
        if (errno != EINTR) throw_socket_error("poll");
    }
}

// Reading SO_ERROR also clears it, so is_error and connect consume the error they see.
int socket::take_error() const {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        throw_socket_error("getsockopt");
    }
    return error;
}

}  // namespace mirn
