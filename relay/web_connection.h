#pragma once
// One connection to a relay port that speaks HTTP: the program's tunnel
// requests, directly or through a proxy that may send requests of several
// tunnels over one keep-alive connection, one after the other. A tunnel GET
// or POST attaches the connection to its tunnel until the request is done;
// "/cgi-bin/ok.cgi" is answered "OK"; anything else 404 (and the connection
// closed). Runs on the stream's strand; the tunnel is called on its own.
//
// Memory: the connection reads only when it has a use for the bytes: the
// next head, the POST body piece its tunnel asks for, or (during a GET) a
// watch for the peer's close, which stops once max_buffered bytes wait.

#include <asio.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "relay/connection_log.h"
#include "relay/connection_quota.h"
#include "relay/connection_stream.h"
#include "relay/relay_context.h"
#include "relay/tunnel.h"
#include "relay/tunnel_registry.h"
#include "relay/web_request_reader.h"

namespace relay {

class web_connection : public stream_owner,
                       public tunnel_carrier,
                       public std::enable_shared_from_this<web_connection> {
public:
    static constexpr std::size_t max_buffered = 64u << 10;

    // `stream` is started; `first_bytes` were read from it already.
    web_connection(relay_context& context, std::shared_ptr<tunnel_registry> tunnels,
                   std::unique_ptr<connection_stream> stream, std::string first_bytes,
                   std::unique_ptr<connection_quota::ticket> admission);

    void start();

    void stream_started(const asio::error_code&) override {}
    void stream_read(const asio::error_code& error, std::string_view bytes) override;
    void stream_written(const asio::error_code& error) override;

    void get_accepted() override;
    void send_body(std::shared_ptr<tunnel> to, std::string_view bytes,
                   std::shared_ptr<void> keep) override;
    void read_body(std::shared_ptr<tunnel> to) override;
    void refuse(const char* status_line, std::string why) override;
    void cut() override;

private:
    enum class serving { nothing, get, post, closing };

    // Runs on the connection's strand.
    void on_strand(std::function<void(web_connection&)> work);
    void go_on();
    void take_requests();
    void take_head();
    void open_get(const tunnel_request& request);
    void open_post(const tunnel_request& request);
    void deliver_body();
    void finish_request();
    void answer_and_close(std::string_view status_line, const std::string& why);
    void read_more();
    void queue(std::string bytes);
    void write_next();
    void tell_tunnel(std::function<void(tunnel&)> work);
    void arm_timer();
    std::int64_t idle_limit_ms() const;
    void close_now(const std::string& why);

    relay_context& context_;
    const std::shared_ptr<tunnel_registry> tunnels_;
    const std::unique_ptr<connection_stream> stream_;
    const asio::any_io_executor strand_;
    const std::unique_ptr<connection_quota::ticket> admission_;
    const std::string peer_;
    connection_log log_;
    asio::steady_timer timer_;

    // Strand only.
    std::string first_bytes_;
    web_request_reader reader_;
    serving serving_ = serving::nothing;
    bool close_after_request_ = false;
    std::shared_ptr<tunnel> tunnel_;
    std::uint64_t get_left_ = 0;   // GET body bytes not yet handed to the writes
    bool body_wanted_ = false;     // the tunnel asked for the POST's next piece
    bool reading_ = false;
    bool closed_ = false;
    std::int64_t idle_since_ms_ = 0;
    bool answered_once_ = false;

    struct piece {
        std::string owned;                // an answer of ours
        std::string_view bytes;           // what to write (into owned or a tunnel's buffer)
        std::shared_ptr<void> keep;       // keeps a tunnel's bytes alive
        std::shared_ptr<tunnel> notify;   // told body_sent once written
    };
    std::deque<piece> outgoing_;
    bool writing_ = false;
    bool close_when_written_ = false;
};

}  // namespace relay
