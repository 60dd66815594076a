#pragma once
// The open HTTP tunnels of a relay by their ids. A tunnel is opened by the
// first GET that names an unknown id; its relay connection takes a
// connection admission like a TCP connection, so max_connections and
// max_connections_per_address bound the tunnels too. A POST finds only an
// open tunnel. Thread-safe.

#include <asio.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "relay/relay_context.h"
#include "relay/tunnel.h"

namespace relay {

class tunnel_registry : public std::enable_shared_from_this<tunnel_registry> {
public:
    tunnel_registry(asio::io_context& io, relay_context& context) : io_(io), context_(context) {}

    // The tunnel `id`, opened (with its relay connection started) when it
    // is not open yet; null when the admission for a new one is refused,
    // with the reason in `why`.
    std::shared_ptr<tunnel> find_or_open(std::uint64_t id, const std::string& peer,
                                         std::string& why);
    // The open tunnel `id`, or null.
    std::shared_ptr<tunnel> find(std::uint64_t id);
    std::size_t open_count();
    // Closes every tunnel at once; only while no thread runs the event loop.
    void close_all();

private:
    void forget(std::uint64_t id, const tunnel* which);

    asio::io_context& io_;
    relay_context& context_;
    std::mutex lock_;
    std::map<std::uint64_t, std::weak_ptr<tunnel>> tunnels_;
};

}  // namespace relay
