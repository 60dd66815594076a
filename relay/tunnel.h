#pragma once
// One HTTP tunnel as the byte stream of a relay connection: the program's
// bytes arrive as the bodies of its POSTs, the relay's bytes leave as the
// bodies of its GET answers. The web connections that carry the requests
// (possibly several over time, and through proxies that reuse connections)
// attach to it for one request each; at most one GET and one POST at a time.
//
// Memory: the tunnel holds no bytes of its own. A POST's body is read from
// its web connection only when the relay connection asks for the next bytes
// (one read of at most body_piece bytes is in flight), and a write is passed
// to the GET's web connection straight from the relay connection's buffer.
//
// Every member runs on the tunnel's strand; the web connections are called
// on it and call back through posts to it.

#include <asio.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "relay/connection_log.h"
#include "relay/connection_stream.h"

namespace relay {

class tunnel;

// A web connection carrying one request of a tunnel. Its members are called
// on the tunnel's strand and do their work on the connection's own.
class tunnel_carrier {
public:
    virtual ~tunnel_carrier() = default;
    // The GET is taken: its answer's head goes out now.
    virtual void get_accepted() = 0;
    // Sends `bytes` as part of the GET's body, then calls body_sent.
    // `bytes` stay valid while `keep` is held.
    virtual void send_body(std::shared_ptr<tunnel> to, std::string_view bytes,
                           std::shared_ptr<void> keep) = 0;
    // Reads the next piece of the POST's body, then calls body_arrived.
    virtual void read_body(std::shared_ptr<tunnel> to) = 0;
    // The request cannot be served: answers `status_line` and closes.
    virtual void refuse(const char* status_line, std::string why) = 0;
    // The tunnel ended while the request was unfinished: closes the connection.
    virtual void cut() = 0;
};

class tunnel : public std::enable_shared_from_this<tunnel> {
public:
    // The Content-Length of every GET answer. The body then carries the
    // session stream's bytes as they come; a larger answer costs the
    // program fewer new requests, a smaller one none of its memory.
    static constexpr std::uint64_t get_answer_size = 4u << 20;
    // At most this many bytes of a POST are read at once.
    static constexpr std::size_t body_piece = 64u << 10;

    // `on_close` runs once, on the strand, when the tunnel closes.
    tunnel(asio::any_io_executor strand, std::uint64_t id, std::string peer,
           std::function<void(const tunnel*)> on_close);

    std::uint64_t id() const { return id_; }
    const std::string& peer() const { return peer_; }
    asio::any_io_executor executor() const { return strand_; }

    // From a web connection (post them to executor()).
    void attach_get(const std::shared_ptr<tunnel_carrier>& carrier);
    void attach_post(const std::shared_ptr<tunnel_carrier>& carrier, std::uint64_t body_size);
    void body_sent(const tunnel_carrier* carrier);
    // `last`: the POST's body is complete; its carrier is detached.
    void body_arrived(const tunnel_carrier* carrier, std::string bytes, bool last);
    // The carrier's connection ended before its request did.
    void carrier_failed(const tunnel_carrier* carrier, const std::string& why);

    // The connection_stream operations of the relay connection.
    void read(std::shared_ptr<stream_owner> owner);
    void write(std::shared_ptr<stream_owner> owner, std::string_view bytes);
    void close();

private:
    void pull();
    void push_down();
    void fail(const std::string& why);

    const asio::any_io_executor strand_;
    const std::uint64_t id_;
    const std::string peer_;
    std::function<void(const tunnel*)> on_close_;
    connection_log log_;
    bool closed_ = false;
    asio::error_code failure_;

    std::shared_ptr<tunnel_carrier> get_;
    std::uint64_t get_left_ = 0;
    bool sending_ = false;
    const tunnel_carrier* sender_ = nullptr;  // the carrier of the write in flight
    std::shared_ptr<stream_owner> writer_;
    std::string_view unsent_;

    std::shared_ptr<tunnel_carrier> post_;
    bool reading_ = false;
    std::shared_ptr<stream_owner> reader_;
};

// The relay connection's stream over `tunnel`; closing the stream (or
// destroying it) closes the tunnel.
std::unique_ptr<connection_stream> make_tunnel_stream(std::shared_ptr<tunnel> tunnel);

}  // namespace relay
