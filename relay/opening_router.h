#pragma once
// A new connection on a plain or TLS port, until its first bytes say what it
// speaks: the multiplexer opening goes to a relay_connection, a web request
// to a web_connection, each given the stream and the bytes read so far. The
// TLS handshake and the first bytes must come within the opening time-out.

#include <asio.hpp>

#include <memory>
#include <string>

#include "relay/connection_quota.h"
#include "relay/connection_stream.h"
#include "relay/relay_context.h"
#include "relay/tunnel_registry.h"

namespace relay {

class opening_router : public stream_owner, public std::enable_shared_from_this<opening_router> {
public:
    opening_router(relay_context& context, std::shared_ptr<tunnel_registry> tunnels,
                   std::unique_ptr<connection_stream> stream,
                   std::unique_ptr<connection_quota::ticket> admission);

    void start();

    void stream_started(const asio::error_code& error) override;
    void stream_read(const asio::error_code& error, std::string_view bytes) override;
    void stream_written(const asio::error_code&) override {}

private:
    void hand_on_to_multiplexer();
    void close_now(const std::string& why);

    relay_context& context_;
    const std::shared_ptr<tunnel_registry> tunnels_;
    std::unique_ptr<connection_stream> stream_;
    std::unique_ptr<connection_quota::ticket> admission_;
    asio::steady_timer timer_;
    connection_log log_;
    std::string first_bytes_;
    bool done_ = false;
};

}  // namespace relay
