#pragma once
// One reliable-UDP peer of the relay as the byte stream of a relay
// connection: payloads the engine delivers wait in a bounded inbox until the
// connection reads them, and a write goes to the engine, completing once the
// engine has sent all of it into its window. Every member runs on the UDP
// endpoint's strand.

#include <asio.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "relay/connection_stream.h"

namespace relay {

class udp_peer : public std::enable_shared_from_this<udp_peer> {
public:
    // Payload bytes held for a connection that does not read at most. The
    // room left bounds the receive window the engine announces, so the peer
    // sends no more; a peer that does not know the window has datagrams
    // beyond it left unacknowledged, and sends them again.
    static constexpr std::size_t inbox_limit = 256u << 10;
    // Bytes handed to one read at most.
    static constexpr std::size_t read_piece = 64u << 10;

    // `send` queues bytes with the engine; `close` resets the connection;
    // `resume` tells the engine that the inbox has more room.
    udp_peer(asio::any_io_executor strand, std::uint64_t id, std::string peer,
             std::function<void(std::uint64_t, std::string_view)> send,
             std::function<void(std::uint64_t)> close, std::function<void(std::uint64_t)> resume);

    std::uint64_t id() const { return id_; }
    const std::string& peer() const { return peer_; }
    asio::any_io_executor executor() const { return strand_; }

    // From the endpoint: a payload in order; false when the inbox is full.
    bool arrived(const std::string& payload);
    // Payload bytes the inbox takes now.
    std::size_t room() const;
    // The engine has sent everything written.
    void drained();
    // The connection is gone on the network side (RST, silence).
    void ended();

    // The connection_stream operations.
    void read(std::shared_ptr<stream_owner> owner);
    void write(std::shared_ptr<stream_owner> owner, std::string_view bytes);
    void close();

private:
    void deliver();

    const asio::any_io_executor strand_;
    const std::uint64_t id_;
    const std::string peer_;
    std::function<void(std::uint64_t, std::string_view)> send_;
    std::function<void(std::uint64_t)> close_;
    std::function<void(std::uint64_t)> resume_;
    std::string inbox_;
    std::shared_ptr<stream_owner> reader_;
    std::shared_ptr<stream_owner> writer_;
    bool ended_ = false;
    bool closed_ = false;
};

// The relay connection's stream over `peer`; closing or destroying the
// stream resets the peer.
std::unique_ptr<connection_stream> make_udp_stream(std::shared_ptr<udp_peer> peer);

}  // namespace relay
