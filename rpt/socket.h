#pragma once
// mirn::socket: one TCP or UDP socket over IPv4 with non-blocking send and
// receive, connect with a time-out, listen and accept, and datagram sendto and
// receive with the source address.
//
// A socket object is not synchronised: one user at a time (rptSocket calls
// it under the library lock). Every failed system call throws code 22017
// (rpt/socket_error.h).

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "core/exception.h"
#include "core/object.h"
#include "rpt/socket_session.h"

namespace mirn {

MIRN_DECLARE_EXCEPTION(connect_timeout_e, "Connect attempt timed out");
MIRN_DECLARE_EXCEPTION(receive_timeout_e, "Receive timed out");

enum class socket_kind { stream, datagram };

// An AF_INET address from an address and a port in host byte order
// (INADDR_LOOPBACK, 8080).
sockaddr_in ipv4_address(std::uint32_t address, std::uint16_t port);

class socket {
public:
    // Opens a new socket of `kind` for `address`:`port` (host byte order): the
    // peer to connect to or the local end to bind. With `owns_handle` the
    // destructor closes the handle. A new stream socket gets the socket
    // settings (rpt/socket_settings.h). An unknown kind throws code 20005
    // ("mirn::socket::socket_init"); a failed socket() throws 22017.
    socket(socket_kind kind, std::uint32_t address, std::uint16_t port, bool owns_handle = true);
    // Takes an open handle (an accepted connection); `address` is its peer.
    // A stream socket gets the socket settings; with `owns_handle` the handle
    // is closed when that fails.
    socket(int handle, socket_kind kind, const sockaddr_in& address, bool owns_handle = true);
    virtual ~socket();

    socket(const socket&) = delete;
    socket& operator=(const socket&) = delete;

    int handle() const { return handle_; }
    socket_kind kind() const { return kind_; }
    const sockaddr_in& address() const { return address_; }
    // The local port (host byte order), as chosen by the kernel for port 0.
    std::uint16_t local_port() const;

    // One non-blocking connect step: true when connected, false while the
    // connection is in progress; a failure throws 22017 ("connect").
    bool connect();
    // Connects within `timeout_seconds`: a refused or failed connection throws
    // code 20005 ("mirn::socket::connect") with the cause inside, no answer in
    // time throws connect_timeout_e. The socket is blocking again afterwards.
    void connect(int timeout_seconds);

    // Writes earlier pending output and then `data`; true when all of it is
    // written, false when the rest waits as pending output for the next call.
    bool send(std::string_view data);
    bool has_pending_output() const { return !pending_.empty(); }

    // Reads at most `maximum` (> 0) bytes into `data`: false with `data` empty
    // when nothing is available; true with the bytes; true with `data` empty
    // when the peer closed the connection.
    bool receive(std::string& data, std::size_t maximum);
    // Waits up to `timeout_seconds` for data, the peer's close or an error,
    // then receives; throws receive_timeout_e when nothing came.
    bool receive(std::string& data, std::size_t maximum, int timeout_seconds);

    // Sends one datagram to `to`; false when the system would block. A
    // datagram above the maximum bytes per write call throws code 20004.
    bool sendto(std::string_view data, const sockaddr_in& to);
    // Receives one datagram and its sender; false when none is waiting.
    bool receive(std::string& data, std::size_t maximum, sockaddr_in& source);

    // Binds to the socket's address, then (stream sockets) listens.
    void listen(int backlog);
    // The next incoming connection; an empty handle when a non-blocking
    // socket has none waiting.
    object<socket> accept();

    void set_nonblocking(bool on);
    // Routes the connect step, writes and reads through `session` (SSL) from
    // now on; the destructor shuts it down before closing an owned handle.
    void set_session(object<socket_session> session) { session_ = std::move(session); }
    bool has_session() const { return static_cast<bool>(session_); }
    // Reads (and so clears) SO_ERROR; true when it was non-zero.
    bool is_error() const;
    // Waits up to `timeout_ms` for `events` (poll events); the returned
    // events, 0 on time-out. A failed poll throws code 22017.
    short wait_for(short events, int timeout_ms) const;

    // The number of live socket objects in the process.
    static long object_count();

private:
    // Puts a new handle into service: settings, the live set, the count.
    void adopt();
    // Writes from `data` until done or the system would block; returns the
    // bytes written. The I/O with the system goes through write_some and
    // read_some.
    std::size_t write_all(const char* data, std::size_t size);
    // Writes pending output from the front; true when none is left.
    bool flush_pending();
    long write_some(const char* data, std::size_t size);
    long read_some(char* data, std::size_t size);
    // Takes the socket's pending error (SO_ERROR).
    int take_error() const;

    socket_kind kind_;
    sockaddr_in address_;
    bool owns_handle_;
    int handle_;
    bool connect_pending_ = true;
    // Output accepted but not yet written, in pieces that are never moved
    // once queued; small sends are gathered into the last piece.
    std::deque<std::string> pending_;
    std::size_t pending_offset_ = 0;  // bytes of the front piece already written
    object<socket_session> session_;
};

// Sets a socket back to blocking mode when the scope ends, whatever happened.
class blocking_on_exit {
public:
    explicit blocking_on_exit(socket& s) : socket_(s) {}
    ~blocking_on_exit();
    blocking_on_exit(const blocking_on_exit&) = delete;
    blocking_on_exit& operator=(const blocking_on_exit&) = delete;

private:
    socket& socket_;
};

}  // namespace mirn
