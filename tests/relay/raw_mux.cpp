/*
 * Drives the relay over plain blocking sockets, without the client library. raw_connection owns
 * one loopback TCP socket and offers whole-buffer sends and several kinds of blocking reads.
 * mux_frame and rpc_frame build the multiplexer's wire frames as byte strings, so tests can also
 * send frames whose announced length differs from their payload. raw_mux sends the opening on
 * construction and checks the relay's reply before any frame, call or handshake goes out.
 * set_up_raw_session chains two raw_mux connections through session creation, joining and both
 * handshakes. Every failure throws std::runtime_error, with the errno text when a system call
 * failed.
 */
#include "tests/relay/raw_mux.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "rpt/mux_frame.h"
#include "rpt/packet_lines.h"
#include "rpt/rpc_message.h"
#include "rpt/session_request.h"

namespace relay_test {
namespace {

// Appends strerror(errno), so the message names the system error left by the last failing call.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

// The socket is made in the initializer list; a throwing constructor runs no destructor, so each
// failure path below closes fd_ itself before throwing.
raw_connection::raw_connection(std::uint16_t port, const char* source)
    : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    if (fd_ < 0) fail("socket");
    if (source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        if (inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
            bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            close(fd_);
            fail(std::string("bind to ") + source);
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd_);
        fail("connect to port " + std::to_string(port));
    }
    const int one = 1;
    // No delay, so small frames leave at once instead of waiting to be merged; the result of
    // setsockopt is not checked.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Every connection starts with a 20-second receive timeout; a read that times out fails like
    // an ended connection.
    set_receive_timeout(20);
}

raw_connection::~raw_connection() { close(fd_); }

void raw_connection::set_receive_timeout(int seconds) {
    timeval timeout{seconds, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

void raw_connection::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE
        // in the test process; the loop resends whatever part the kernel did not take.
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) fail("send");
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::string raw_connection::read_exactly(std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t have = 0;
    while (have < size) {
        // Zero bytes means the peer closed and throws its own message; a negative result,
        // including a receive timeout, throws through fail.
        const ssize_t got = recv(fd_, bytes.data() + have, size - have, 0);
        if (got == 0) throw std::runtime_error("the connection ended early");
        if (got < 0) fail("recv");
        have += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::string raw_connection::read_line() {
    std::string line;
    // Reads one byte at a time, so nothing past the line feed leaves the socket and a later
    // read_exactly still gets the following bytes.
    for (char c = read_exactly(1)[0]; c != '\n'; c = read_exactly(1)[0]) line += c;
    return line;
}

bool raw_connection::read_until(const std::string& text) {
    std::string received;
    char buffer[4096];
    // The search runs over everything received so far, so the text is found even when it arrives
    // split over several recv calls.
    while (received.find(text) == std::string::npos) {
        const ssize_t size = recv(fd_, buffer, sizeof buffer, 0);
        if (size <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(size));
    }
    return true;
}

bool raw_connection::closed_by_peer() {
    char buffer[4096];
    while (true) {
        const ssize_t size = recv(fd_, buffer, sizeof buffer, 0);
        if (size == 0) return true;
        // A timeout returns false, meaning the connection stayed open; a reset counts as closed
        // just like an orderly end.
        if (size < 0) return errno == ECONNRESET;
    }
}

// Two big-endian bytes of sub-channel, then four big-endian bytes of length, then the payload;
// sub-channel 1 with length 5 gives 00 01 00 00 00 05. The length is taken as given.
std::string mux_frame(std::uint16_t sub_channel, std::uint32_t length, std::string_view payload) {
    std::string bytes;
    bytes += static_cast<char>(sub_channel >> 8);
    bytes += static_cast<char>(sub_channel & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(length >> shift);
    return bytes.append(payload);
}

std::string mux_frame(std::uint16_t sub_channel, std::string_view payload) {
    return mux_frame(sub_channel, static_cast<std::uint32_t>(payload.size()), payload);
}

// RPC messages go on sub-channel 0, wrapped first in the packet_lines length line.
std::string rpc_frame(std::string_view message) {
    return mux_frame(0, mirn::packet_lines::frame(message));
}

raw_mux::raw_mux(std::uint16_t port, const char* source) : raw_connection(port, source) {
    send_all(mux_opening);
    // Exactly the expected reply's size is read, so any frame that follows stays unread in the
    // socket.
    const std::string expected = "HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n\r\n";
    if (read_exactly(expected.size()) != expected) {
        throw std::runtime_error("the relay did not accept the opening");
    }
}

void raw_mux::send_frame(std::uint16_t sub_channel, std::string_view payload) {
    send_all(mux_frame(sub_channel, payload));
}

frame raw_mux::read_frame() {
    const std::string header = read_exactly(mirn::mux_frame::header_size);
    // Each byte goes through uint8_t so a char above 0x7F does not sign-extend into the shifted
    // value.
    const auto byte = [&](int i) { return std::uint32_t(std::uint8_t(header[i])); };
    frame result;
    result.sub_channel = static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
    result.payload = read_exactly(byte(2) << 24 | byte(3) << 16 | byte(4) << 8 | byte(5));
    return result;
}

void raw_mux::send_call(int number, mirn::packet arguments) {
    // The call number is pushed after the arguments, and every message carries the same call id 1.
    mirn::push(arguments, number);
    send_all(rpc_frame(mirn::rpc_message::call(1, arguments)));
}

mirn::packet raw_mux::read_answer(int& status) {
    // The answer's length line, then "result 1" and its body.
    const std::string payload = read_frame().payload;
    // Skips the length line that rpc_frame wraps around each message; the parse starts after its
    // line feed.
    const std::size_t length_end = payload.find('\n');
    const auto parsed = mirn::rpc_message::parse(
        std::string_view(payload).substr(length_end + 1), "relay_test::raw_mux::read_answer");
    mirn::packet answer{parsed.body};
    // The status is popped first; the rest of the body is handed back to the caller.
    status = mirn::pop<int>(answer);
    return answer;
}

mirn::packet raw_mux::call(int number, mirn::packet arguments) {
    send_call(number, std::move(arguments));
    int status = 0;
    mirn::packet answer = read_answer(status);
    // Any status other than 2 or 3 throws with the call number, so callers only ever see those
    // two.
    if (status != 2 && status != 3) {
        throw std::runtime_error("call " + std::to_string(number) + " failed with status " +
                                 std::to_string(status));
    }
    return answer;
}

void raw_mux::handshake(const std::string& request) {
    // Handshakes go out on sub-channel 1, and only an answer starting with "HTTP/1.0 200" passes.
    send_frame(1, request);
    const std::string answer = read_frame().payload;
    if (answer.rfind("HTTP/1.0 200", 0) != 0) {
        throw std::runtime_error("the session handshake was refused: " + answer);
    }
}

raw_session set_up_raw_session(std::uint16_t port) {
    // Two separate connections to the same port, one for each end of the session.
    raw_session ends{std::make_unique<raw_mux>(port), std::make_unique<raw_mux>(port), 0, "", ""};
    // From the answer to call 11 the first string and the second 16-bit value are popped and
    // dropped; the number, id and key are kept in the session.
    mirn::packet created = ends.desk->call(11, {});
    mirn::pop<std::string>(created);
    ends.number = mirn::pop<std::uint16_t>(created);
    mirn::pop<std::uint16_t>(created);
    ends.id = mirn::pop<std::string>(created);
    ends.key = mirn::pop<std::string>(created);
    const std::string& id = ends.id;
    const std::string& key = ends.key;
    mirn::packet join;
    // The client joins by the session number, sent as decimal text, followed by two empty strings.
    mirn::push(join, std::to_string(ends.number));
    mirn::push(join, std::string());
    mirn::push(join, std::string());
    ends.client->call(30, join);
    // Both joins are done before either handshake; the desk presents -1 with the id and key, the
    // client the session number with empty strings.
    ends.desk->handshake(mirn::session_request(-1, id, key, false));
    ends.client->handshake(mirn::session_request(ends.number, "", "", false));
    return ends;
}

}  // namespace relay_test
