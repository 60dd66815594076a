#pragma once
// What the plain and the TLS stream do alike: a whole write reported to the
// owner, and an abrupt close of the TCP socket; and the peer's address.

#include <asio.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "relay/connection_stream.h"

namespace relay {

template <class AsyncStream>
void write_all(AsyncStream& stream, std::shared_ptr<stream_owner> owner, std::string_view bytes) {
    asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()),
                      [owner = std::move(owner)](const asio::error_code& error, std::size_t) {
                          owner->stream_written(error);
                      });
}

inline void close_socket(asio::ip::tcp::socket& socket) {
    asio::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// The peer's address as logs name it.
inline std::string peer_address(const asio::ip::tcp::socket& socket) {
    asio::error_code error;
    const auto endpoint = socket.remote_endpoint(error);
    return error ? std::string("unknown peer") : endpoint.address().to_string();
}

}  // namespace relay
