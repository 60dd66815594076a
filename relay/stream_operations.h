#pragma once
// What the plain and the TLS stream do alike: a whole write reported to the
// owner, and an abrupt close of the TCP socket.

#include <asio.hpp>

#include <memory>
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

}  // namespace relay
