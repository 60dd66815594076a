/*
 * Serves HTTP requests one at a time on one relay connection and carries tunnel GET answers and
 * POST bodies. Bytes go from stream_read into reader_, and go_on acts on serving_: idle,
 * take_requests parses heads; in a GET, the tunnel supplies the answer body through send_body; in
 * a POST, body pieces go to the tunnel as read_body asks for them. Tunnel calls arrive from other
 * executors and are reposted to this strand by on_strand, while calls toward the tunnel are posted
 * to its executor by tell_tunnel. Output is a queue written one piece at a time; close_now ends
 * everything and tells the tunnel about body pieces left unsent.
 */
#include "relay/web_connection.h"

#include <algorithm>
#include <utility>

#include "core/clock.h"
#include "core/log_text.h"
#include "relay/web_answer.h"
#include "rpt/error_text.h"

namespace relay {
namespace {

// Whether the request asks that the connection end with its answer.
bool wants_close(const xstd::http& head) {
    std::string connection = head.get("Connection");
    // Folded to lower case so "Keep-Alive" or "CLOSE" match; a substring search also accepts lists
    // like "keep-alive, Upgrade".
    std::transform(connection.begin(), connection.end(), connection.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    // HTTP/1.0 closes unless keep-alive is asked for; any other version stays open unless close is
    // asked for.
    if (head.version() == "HTTP/1.0") return connection.find("keep-alive") == std::string::npos;
    return connection.find("close") != std::string::npos;
}

}  // namespace

web_connection::web_connection(relay_context& context, std::shared_ptr<tunnel_registry> tunnels,
                               std::unique_ptr<connection_stream> stream, std::string first_bytes,
                               std::unique_ptr<connection_quota::ticket> admission)
    : context_(context),
      tunnels_(std::move(tunnels)),
      stream_(std::move(stream)),
      strand_(stream_->executor()),
      admission_(std::move(admission)),
      peer_(stream_->peer()),
      log_(peer_),
      timer_(strand_),
      first_bytes_(std::move(first_bytes)) {}

void web_connection::start() {
    on_strand([](web_connection& self) {
        self.idle_since_ms_ = mirn::now_ms();
        self.arm_timer();
        // Bytes read before this connection existed are parsed before anything else.
        self.reader_.push(std::exchange(self.first_bytes_, {}));
        self.go_on();
    });
}

void web_connection::on_strand(std::function<void(web_connection&)> work) {
    asio::post(strand_, [self = shared_from_this(), work = std::move(work)] {
        // Work that arrives after close_now is dropped.
        if (!self->closed_) work(*self);
    });
}

void web_connection::tell_tunnel(std::function<void(tunnel&)> work) {
    if (!tunnel_) return;
    // The lambda holds its own copy of tunnel_, so the tunnel stays alive even if tunnel_ is reset
    // before the work runs.
    asio::post(tunnel_->executor(), [to = tunnel_, work = std::move(work)] { work(*to); });
}

void web_connection::stream_read(const asio::error_code& error, std::string_view bytes) {
    reading_ = false;
    if (closed_) return;
    if (error) {
        // eof becomes "closed by the peer", a reason close_now does not log.
        const std::string why = error == asio::error::eof ? "closed by the peer" : error.message();
        // Cut short in the middle of a GET or POST, the tunnel is told its carrier failed before
        // the connection closes.
        if (serving_ == serving::get || serving_ == serving::post) {
            const std::string what = std::string(serving_ == serving::get ? "GET" : "POST") +
                                     " cut short: " + why;
            tell_tunnel([self = shared_from_this(), what](tunnel& to) {
                to.carrier_failed(self.get(), what);
            });
            close_now(what);
        } else {
            close_now(why);
        }
        return;
    }
    reader_.push(bytes);
    go_on();
}

void web_connection::go_on() {
    switch (serving_) {
        case serving::nothing: take_requests(); break;
        case serving::get:
            // Reading on during a GET is what notices the client closing; it stops once
            // max_buffered bytes wait, so a client that sends ahead cannot grow the buffer.
            if (reader_.buffered() < max_buffered) read_more();
            break;
        case serving::post:
            // In a POST, input is read only while the tunnel has asked for a body piece.
            if (body_wanted_) deliver_body();
            break;
        case serving::closing: break;
    }
}

void web_connection::take_requests() {
    // The loop takes pipelined requests already buffered until one starts serving, more input is
    // needed, or the connection closes.
    while (serving_ == serving::nothing && !closed_) {
        std::string_view piece;
        web_request_reader::part part{};
        try {
            // next throws on input it cannot parse; the answer is a 400 and the connection closes.
            part = reader_.next(piece, max_buffered);
        } catch (...) {
            answer_and_close("400 Bad Request",
                             "bad request: " + mirn::loggable(mirn::current_error_text(), 256));
            return;
        }
        switch (part) {
            case web_request_reader::part::need_more: read_more(); return;
            case web_request_reader::part::head: take_head(); break;
            // Body bytes of a request answered here, such as a refused one, are read and thrown
            // away.
            case web_request_reader::part::body: break;  // the body of an answered request
            case web_request_reader::part::end:
                // At the end of a request that asked to close, the connection closes once the
                // queued output is written.
                if (close_after_request_) {
                    serving_ = serving::closing;
                    close_when_written_ = true;
                    write_next();
                }
                break;
        }
    }
}

void web_connection::take_head() {
    const tunnel_request& request = reader_.request();
    answered_once_ = true;
    // Sticky: once any request asked to close, every later answer closes too.
    close_after_request_ = close_after_request_ || wants_close(reader_.head());
    switch (request.target) {
        case web_target::ok:
            queue(web_answer("200 OK", "OK",
                             close_after_request_ ? after_answer::close : after_answer::keep_alive));
            break;
        case web_target::not_found:
            answer_and_close("404 Not Found", "not found: " + reader_.head().method() + " " +
                                                  mirn::loggable(reader_.head().uri(), 200));
            break;
        case web_target::bad_request:
            answer_and_close("400 Bad Request", "bad request: " + request.why);
            break;
        case web_target::tunnel_get: open_get(request); break;
        case web_target::tunnel_post: open_post(request); break;
    }
}

void web_connection::open_get(const tunnel_request& request) {
    std::string why;
    // A GET may open the tunnel, while a POST only finds one already open.
    tunnel_ = tunnels_->find_or_open(request.tunnel_id, peer_, why);
    if (!tunnel_) {
        answer_and_close("503 Service Unavailable", "tunnel refused: " + why);
        return;
    }
    serving_ = serving::get;
    // get_left_ counts down the fixed answer body that send_body fills.
    get_left_ = tunnel::get_answer_size;
    // No head is queued here; it waits until the tunnel accepts the GET and calls get_accepted.
    tell_tunnel([self = shared_from_this()](tunnel& to) { to.attach_get(self); });
}

void web_connection::open_post(const tunnel_request& request) {
    tunnel_ = tunnels_->find(request.tunnel_id);
    if (!tunnel_) {
        answer_and_close("404 Not Found", "POST for a tunnel that is not open");
        return;
    }
    // An empty POST is answered at once, without the tunnel.
    if (request.body_size == 0) {
        tunnel_.reset();
        queue(web_answer("200 OK", {}, after_answer::keep_alive));
        return;
    }
    serving_ = serving::post;
    // The body waits until the tunnel calls read_body.
    body_wanted_ = false;
    tell_tunnel([self = shared_from_this(), size = request.body_size](tunnel& to) {
        to.attach_post(self, size);
    });
}

void web_connection::get_accepted() {
    on_strand([](web_connection& self) {
        self.queue(tunnel_get_head(tunnel::get_answer_size));
        self.go_on();
    });
}

void web_connection::send_body(std::shared_ptr<tunnel> to, std::string_view bytes,
                               std::shared_ptr<void> keep) {
    on_strand([to = std::move(to), bytes, keep = std::move(keep)](web_connection& self) {
        // The piece only views the tunnel's bytes; keep holds them alive until written, and notify
        // names the tunnel told through body_sent.
        self.outgoing_.push_back(piece{{}, bytes, keep, to});
        // min stops the count from wrapping: 10 bytes left and 16 sent gives 0.
        self.get_left_ -= std::min<std::uint64_t>(self.get_left_, bytes.size());
        self.write_next();
        // Once the answer body is full, the next request is taken even though bytes may still be
        // queued for writing.
        if (self.get_left_ == 0) self.finish_request();
    });
}

void web_connection::read_body(std::shared_ptr<tunnel>) {
    on_strand([](web_connection& self) {
        self.body_wanted_ = true;
        self.go_on();
    });
}

void web_connection::deliver_body() {
    std::string_view piece;
    // Each read_body call hands over at most tunnel::body_piece bytes.
    web_request_reader::part part = reader_.next(piece, tunnel::body_piece);
    if (part == web_request_reader::part::need_more) {
        read_more();
        return;
    }
    if (part != web_request_reader::part::body) return;  // cannot happen: body bytes are left
    body_wanted_ = false;
    // Checked after the piece is taken, so last is true for the piece that ends the body.
    const bool last = reader_.body_left() == 0;
    tell_tunnel([self = shared_from_this(), bytes = std::string(piece), last](tunnel& to) mutable {
        to.body_arrived(self.get(), std::move(bytes), last);
    });
    // A POST is answered only after its whole body has gone to the tunnel.
    if (last) {
        queue(web_answer("200 OK", {},
                         close_after_request_ ? after_answer::close : after_answer::keep_alive));
        finish_request();
    }
}

void web_connection::finish_request() {
    serving_ = serving::nothing;
    // The tunnel is let go between requests, so the next request may name another one.
    tunnel_.reset();
    idle_since_ms_ = mirn::now_ms();
    take_requests();
}

void web_connection::refuse(const char* status_line, std::string why) {
    on_strand([status_line, why = std::move(why)](web_connection& self) {
        self.tunnel_.reset();
        self.answer_and_close(status_line, why);
    });
}

void web_connection::cut() {
    on_strand([](web_connection& self) { self.close_now("the tunnel ended"); });
}

void web_connection::answer_and_close(std::string_view status_line, const std::string& why) {
    log_.line(peer_ + ": web request refused (" + std::string(status_line) + "): " + why);
    serving_ = serving::closing;
    queue(web_answer(status_line, {}, after_answer::close));
    // queue has already started writing; the close happens in write_next once the queue is empty.
    close_when_written_ = true;
}

void web_connection::read_more() {
    // At most one read is ever in flight.
    if (reading_ || closed_) return;
    reading_ = true;
    stream_->read(shared_from_this());
}

void web_connection::queue(std::string bytes) {
    piece answer;
    answer.owned = std::move(bytes);
    outgoing_.push_back(std::move(answer));
    // The view is set after the push, so it points into the string held in the queue, not at the
    // moved-from local.
    outgoing_.back().bytes = outgoing_.back().owned;
    write_next();
}

void web_connection::write_next() {
    // At most one write is in flight; the front piece stays queued until its write completes.
    if (writing_ || closed_) return;
    if (outgoing_.empty()) {
        if (close_when_written_) close_now("answered");
        return;
    }
    writing_ = true;
    stream_->write(shared_from_this(), outgoing_.front().bytes);
}

void web_connection::stream_written(const asio::error_code& error) {
    writing_ = false;
    if (closed_) return;
    if (error) {
        const std::string why = "write failed: " + error.message();
        if (serving_ == serving::get || serving_ == serving::post) {
            tell_tunnel([self = shared_from_this(), why](tunnel& to) { to.carrier_failed(self.get(), why); });
        }
        close_now(why);
        return;
    }
    // The piece leaves the queue only after its write ends, so its bytes stay valid while being
    // written.
    piece done = std::move(outgoing_.front());
    outgoing_.pop_front();
    // The tunnel learns that its body piece has gone out.
    if (done.notify) {
        asio::post(done.notify->executor(),
                   [to = done.notify, self = shared_from_this()] { to->body_sent(self.get()); });
    }
    write_next();
}

std::int64_t web_connection::idle_limit_ms() const {
    // The first request must come as soon as a multiplexer opening would; a
    // proxy's keep-alive connection may wait as long as an idle connection.
    return (answered_once_ ? context_.config.idle_timeout_s : context_.config.opening_timeout_s) *
           1000LL;
}

void web_connection::arm_timer() {
    // The wait counts from idle_since_ms_ and is at least 1 ms: idle since 10,000 ms, a 30,000 ms
    // limit and now 25,000 ms gives 15,000 ms.
    const std::int64_t wait = std::max<std::int64_t>(
        idle_since_ms_ + idle_limit_ms() - static_cast<std::int64_t>(mirn::now_ms()), 1);
    timer_.expires_after(std::chrono::milliseconds(wait));
    timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (error || self->closed_) return;
        // While a request is being served, the idle clock is reset, so a long GET or POST never
        // times out here.
        if (self->serving_ != serving::nothing) {
            self->idle_since_ms_ = mirn::now_ms();
        } else if (static_cast<std::int64_t>(mirn::now_ms()) - self->idle_since_ms_ >= self->idle_limit_ms()) {
            self->close_now("no request within the time-out");
            return;
        }
        self->arm_timer();
    });
}

void web_connection::close_now(const std::string& why) {
    if (closed_) return;
    closed_ = true;
    // Cancelling makes the timer handler end with an error, so it does not re-arm.
    timer_.cancel();
    stream_->close();
    // Ordinary endings are not logged.
    if (why != "answered" && why != "closed by the peer") {
        log_.last_line(peer_ + ": web connection closed: " + why);
    }
    // Body bytes that will not go out: their tunnel has lost them. The
    // pieces themselves stay until the write in flight has ended.
    for (const piece& unsent : outgoing_) {
        // Only body pieces from a tunnel carry notify; answers the connection built itself are
        // skipped.
        if (!unsent.notify) continue;
        asio::post(unsent.notify->executor(), [to = unsent.notify, self = shared_from_this(), why] {
            to->carrier_failed(self.get(), "its GET answer was cut: " + why);
        });
    }
    tunnel_.reset();
}

}  // namespace relay
