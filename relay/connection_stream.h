#pragma once
// The byte stream under one relay connection: plain TCP, TLS over TCP, or an
// HTTP tunnel carried by web requests.
// The connection drives it on its strand; each operation reports to the
// owner it is given, and the pending operation keeps that owner alive.

#include <asio.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace asio::ssl {
class context;
}

namespace relay {

// What a stream reports to its connection.
class stream_owner {
public:
    virtual ~stream_owner() = default;
    // The stream is ready for reads and writes (a TLS handshake is done), or
    // could not be made so.
    virtual void stream_started(const asio::error_code& error) = 0;
    // Bytes arrived, or the stream ended with `error`. `bytes` is valid only
    // during the call.
    virtual void stream_read(const asio::error_code& error, std::string_view bytes) = 0;
    // All bytes of the last write went out, or the write failed.
    virtual void stream_written(const asio::error_code& error) = 0;
};

class connection_stream {
public:
    virtual ~connection_stream() = default;

    virtual void start(std::shared_ptr<stream_owner> owner) = 0;
    // One read; the next is asked for after stream_read.
    virtual void read(std::shared_ptr<stream_owner> owner) = 0;
    // Writes all of `bytes`, which must stay valid until stream_written.
    virtual void write(std::shared_ptr<stream_owner> owner, std::string_view bytes) = 0;
    // Closes the socket at once; pending operations end with an error.
    virtual void close() = 0;

    // The executor (a strand) that the stream's operations report on.
    virtual asio::any_io_executor executor() = 0;
    // The peer's address as logs name it.
    virtual std::string peer() = 0;
};

// Plain TCP. An idle connection holds no read buffer: it waits for
// readability and then reads into a buffer of the running thread.
std::unique_ptr<connection_stream> make_plain_stream(asio::ip::tcp::socket socket);
// TLS as the server, with the certificate and key of `context`, which must
// outlive the stream.
std::unique_ptr<connection_stream> make_tls_stream(asio::ip::tcp::socket socket,
                                                   asio::ssl::context& context);
// `inner`, already started, whose first reads give `first_bytes` (bytes
// read from it before it was handed on); its start reports at once.
std::unique_ptr<connection_stream> make_replay_stream(std::unique_ptr<connection_stream> inner,
                                                      std::string first_bytes);

}  // namespace relay
