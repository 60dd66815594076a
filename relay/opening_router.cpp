/*
 * Routes one new connection by its first bytes. start arms the opening time-out and starts the
 * stream, whose owner callbacks then arrive at stream_started and stream_read. Bytes gather in
 * first_bytes_ until classify_opening decides, and then the stream, the bytes and the admission
 * ticket move to a new relay_connection or web_connection. done_ is set by every handover and by
 * close_now, so any callback that arrives later returns at once and never touches the moved-out
 * stream_.
 */
#include "relay/opening_router.h"

#include <utility>

#include "relay/opening_kind.h"
#include "relay/relay_connection.h"
#include "relay/web_connection.h"

namespace relay {

opening_router::opening_router(relay_context& context, std::shared_ptr<tunnel_registry> tunnels,
                               std::unique_ptr<connection_stream> stream,
                               std::unique_ptr<connection_quota::ticket> admission)
    : context_(context),
      tunnels_(std::move(tunnels)),
      stream_(std::move(stream)),
      admission_(std::move(admission)),
      timer_(stream_->executor()),
      log_(stream_->peer()) {}

void opening_router::start() {
    // The strong pointer captured here keeps the router alive until it is handed to stream_->start
    // as the stream's owner.
    asio::post(stream_->executor(), [self = shared_from_this()] {
        self->timer_.expires_after(std::chrono::seconds(self->context_.config.opening_timeout_s));
        // The wait holds only a weak pointer, so it alone does not keep the router alive. The
        // cancel at handover or close completes it with an error, so only a real expiry closes the
        // connection.
        self->timer_.async_wait([weak = std::weak_ptr<opening_router>(self)](const asio::error_code& error) {
            const auto router = weak.lock();
            if (!error && router) router->close_now("no opening within the time-out");
        });
        self->stream_->start(self);
    });
}

void opening_router::stream_started(const asio::error_code& error) {
    if (done_) return;
    if (error) {
        ++context_.counters.rejected_connections;
        close_now("the stream could not be started: " + error.message());
        return;
    }
    stream_->read(shared_from_this());
}

void opening_router::stream_read(const asio::error_code& error, std::string_view bytes) {
    if (done_) return;
    if (error) {
        close_now(error == asio::error::eof ? "closed by the peer"
                                            : error.message());
        return;
    }
    // Bytes accumulate across reads, so an opening split over several reads is still classified as
    // a whole.
    first_bytes_.append(bytes);
    switch (classify_opening(first_bytes_)) {
        case opening_kind::undecided: stream_->read(shared_from_this()); return;
        case opening_kind::multiplexer: hand_on_to_multiplexer(); return;
        case opening_kind::web:
            done_ = true;
            timer_.cancel();
            std::make_shared<web_connection>(context_, tunnels_, std::move(stream_),
                                             std::move(first_bytes_), std::move(admission_))
                ->start();
            return;
    }
}

void opening_router::hand_on_to_multiplexer() {
    done_ = true;
    timer_.cancel();
    std::make_shared<relay_connection>(context_,
                                       make_replay_stream(std::move(stream_), std::move(first_bytes_)),
                                       std::move(admission_))
        ->start();
}

void opening_router::close_now(const std::string& why) {
    if (done_) return;
    done_ = true;
    timer_.cancel();
    log_.last_line(log_.peer() + ": connection closed: " + why);
    stream_->close();
}

}  // namespace relay
