#pragma once
// Raw sockets to the relay, without the client library, for the hostile-input
// and back-pressure tests and the relay benchmark: a blocking loopback
// connection, the multiplexer's opening and frames, control calls and session
// handshakes. Errors throw std::runtime_error (no test framework here).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/packet.h"

namespace relay_test {

// A blocking TCP connection to 127.0.0.1:`port`, with no delay; from the
// loopback address `source` when one is given (another "machine").
class raw_connection {
public:
    explicit raw_connection(std::uint16_t port, const char* source = nullptr);
    ~raw_connection();
    raw_connection(const raw_connection&) = delete;
    raw_connection& operator=(const raw_connection&) = delete;

    int fd() const { return fd_; }
    // Reads give up after `seconds` (they then count as an ended connection).
    void set_receive_timeout(int seconds);
    void send_all(std::string_view bytes);
    std::string read_exactly(std::size_t size);
    // One line without its line feed; throws when the connection ends first.
    std::string read_line();
    // Reads until `text` has arrived; false when the connection ends first.
    bool read_until(const std::string& text);
    // Reads until the peer closes the connection; false when it stays open.
    bool closed_by_peer();

private:
    int fd_;
};

// A frame header announcing `length` bytes on `sub_channel`, then `payload`.
std::string mux_frame(std::uint16_t sub_channel, std::uint32_t length, std::string_view payload);
std::string mux_frame(std::uint16_t sub_channel, std::string_view payload);
// An RPC message on sub-channel 0 in its length line.
std::string rpc_frame(std::string_view message);

constexpr std::string_view mux_opening = "QORMUX / HTTP/1.0\r\n\r\n";

struct frame {
    std::uint16_t sub_channel = 0;
    std::string payload;
};

// A multiplexed control connection whose opening the relay accepted.
class raw_mux : public raw_connection {
public:
    explicit raw_mux(std::uint16_t port, const char* source = nullptr);
    // Sends call `number` without waiting for its answer.
    void send_call(int number, mirn::packet arguments);
    // Reads the answer to a call: its status and what precedes it.
    mirn::packet read_answer(int& status);
    void send_frame(std::uint16_t sub_channel, std::string_view payload);
    frame read_frame();
    // Control call `number`; returns what follows a status of 2 or 3.
    mirn::packet call(int number, mirn::packet arguments);
    // A session handshake; throws unless the answer is 200.
    void handshake(const std::string& request);
};

// A desk that created a session and a client that joined it, both streams
// handshaken, so that sub-channel 1 is a pipe between them.
struct raw_session {
    std::unique_ptr<raw_mux> desk;
    std::unique_ptr<raw_mux> client;
    int number = 0;
    std::string id;
    std::string key;
};
raw_session set_up_raw_session(std::uint16_t port);


}  // namespace relay_test
