/*
 * Wraps an accepted TCP socket in a server-side TLS stream behind the connection_stream interface,
 * so the relay connection drives it like a plain one. start runs the handshake, read decrypts into
 * one buffer of this object, write sends every byte, and each result goes to the stream_owner
 * passed in. Each completion handler holds that owner's shared_ptr, which keeps the owner alive
 * until the operation completes.
 */
#include <asio/ssl.hpp>

#include <array>

#include "relay/connection_stream.h"
#include "relay/stream_operations.h"

namespace relay {
namespace {

class tls_stream : public connection_stream {
public:
    tls_stream(asio::ip::tcp::socket socket, asio::ssl::context& context)
        : stream_(std::move(socket), context) {}

    void start(std::shared_ptr<stream_owner> owner) override {
        asio::error_code ignored;
        // Turns off Nagle's delay on the TCP socket; a failure is ignored, because the stream
        // still works without the option.
        stream_.lowest_layer().set_option(asio::ip::tcp::no_delay(true), ignored);
        stream_.async_handshake(asio::ssl::stream_base::server,
                                [owner = std::move(owner)](const asio::error_code& error) {
                                    owner->stream_started(error);
                                });
    }

    void read(std::shared_ptr<stream_owner> owner) override {
        // TLS records are decrypted into a buffer of this connection.
        stream_.async_read_some(
            asio::buffer(buffer_),
            [this, owner = std::move(owner)](const asio::error_code& error, std::size_t size) {
                // The view points into buffer_, so its bytes stay valid only until the next read
                // fills the same buffer; one read returns at most 16 KiB.
                owner->stream_read(error, std::string_view(buffer_.data(), size));
            });
    }

    void write(std::shared_ptr<stream_owner> owner, std::string_view bytes) override {
        write_all(stream_, std::move(owner), bytes);
    }

    void close() override {
        // No close_notify: the connection ends as abruptly as a plain one.
        close_socket(stream_.next_layer());
    }

    asio::any_io_executor executor() override { return stream_.get_executor(); }
    std::string peer() override { return peer_address(stream_.next_layer()); }

private:
    asio::ssl::stream<asio::ip::tcp::socket> stream_;
    std::array<char, 16 * 1024> buffer_;
};

}  // namespace

std::unique_ptr<connection_stream> make_tls_stream(asio::ip::tcp::socket socket,
                                                   asio::ssl::context& context) {
    return std::make_unique<tls_stream>(std::move(socket), context);
}

}  // namespace relay
