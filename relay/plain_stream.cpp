#include <array>

#include "relay/connection_stream.h"
#include "relay/stream_operations.h"

namespace relay {
namespace {

class plain_stream : public connection_stream {
public:
    explicit plain_stream(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

    void start(std::shared_ptr<stream_owner> owner) override {
        asio::error_code ignored;
        socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
        // Reads never block: one that finds nothing waits for readiness.
        asio::error_code error;
        socket_.non_blocking(true, error);
        owner->stream_started(error);
    }

    void read(std::shared_ptr<stream_owner> owner) override {
        // Tries a read first: readiness is reported once per arrival (edge
        // triggered), so bytes left after a full buffer, or that came while
        // reading was paused, would otherwise wait for the next arrival.
        asio::post(socket_.get_executor(),
                   [this, owner = std::move(owner)]() mutable { read_now(std::move(owner)); });
    }

    void write(std::shared_ptr<stream_owner> owner, std::string_view bytes) override {
        write_all(socket_, std::move(owner), bytes);
    }

    void close() override { close_socket(socket_); }

    asio::any_io_executor executor() override { return socket_.get_executor(); }
    std::string peer() override { return peer_address(socket_); }

private:
    void read_now(std::shared_ptr<stream_owner> owner) {
        // The completion handlers of one thread run one at a time, so one
        // buffer per thread serves all its connections.
        thread_local std::array<char, 64 * 1024> buffer;
        asio::error_code error;
        const std::size_t size = socket_.read_some(asio::buffer(buffer), error);
        if (error == asio::error::would_block || error == asio::error::try_again) {
            wait_then_read(std::move(owner));
            return;
        }
        owner->stream_read(error, std::string_view(buffer.data(), error ? 0 : size));
    }

    void wait_then_read(std::shared_ptr<stream_owner> owner) {
        socket_.async_wait(asio::ip::tcp::socket::wait_read,
                           [this, owner = std::move(owner)](const asio::error_code& error) mutable {
                               if (error) {
                                   owner->stream_read(error, {});
                               } else {
                                   read_now(std::move(owner));
                               }
                           });
    }

    asio::ip::tcp::socket socket_;
};

}  // namespace

std::unique_ptr<connection_stream> make_plain_stream(asio::ip::tcp::socket socket) {
    return std::make_unique<plain_stream>(std::move(socket));
}

}  // namespace relay
