#include "relay/relay_connection.h"

#include <algorithm>
#include <utility>

#include "core/clock.h"
#include "core/format.h"
#include "core/log.h"
#include "relay/named_message_text.h"
#include "rpt/error_text.h"
#include "rpt/mux_frame.h"
#include "rpt/packet_lines.h"
#include "rpt/rpc_message.h"

namespace relay {
namespace {

constexpr const char* log_name = "relay";
constexpr const char* frame_function = "relay::relay_connection::send_frame";
constexpr std::string_view accepted_opening = "HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n\r\n";
constexpr std::string_view joined_answer = "HTTP/1.0 200 OK\r\n\r\n";

void log_line(const std::string& text) { mirn::log({log_name}, text); }

std::string address_of(const asio::ip::tcp::socket& socket) {
    asio::error_code error;
    const auto endpoint = socket.remote_endpoint(error);
    return error ? std::string("unknown peer") : endpoint.address().to_string();
}

}  // namespace

relay_connection::relay_connection(relay_context& context,
                                   std::unique_ptr<connection_stream> stream)
    : context_(context),
      stream_(std::move(stream)),
      strand_(stream_->executor()),
      timer_(strand_),
      peer_(address_of(stream_->socket())),
      calls_(context, peer_),
      downloads_(context.config.package_folder) {
    ++context_.counters.connections;
    ++context_.counters.open_connections;
}

relay_connection::~relay_connection() { --context_.counters.open_connections; }

void relay_connection::start() {
    asio::post(strand_, [self = shared_from_this()] {
        self->started_ms_ = self->last_input_ms_ = mirn::now_ms();
        // The opening's time-out also bounds a TLS handshake.
        self->arm_timer();
        self->stream_->start(self);
    });
}

void relay_connection::stream_started(const asio::error_code& error) {
    if (error) {
        ++context_.counters.rejected_connections;
        close_now("the stream could not be started: " + error.message());
        return;
    }
    read_more();
}

void relay_connection::read_more() { stream_->read(shared_from_this()); }

void relay_connection::stream_read(const asio::error_code& error, std::string_view bytes) {
    if (error) {
        close_now(error == asio::error::eof ? "closed by the peer" : error.message());
        return;
    }
    last_input_ms_ = mirn::now_ms();
    try {
        input_.push(bytes);
    } catch (...) {
        ++context_.counters.rejected_connections;
        close_now("bad input: " + mirn::current_error_text());
        return;
    }
    {
        std::lock_guard guard(write_lock_);
        if (closed_) return;
    }
    if (!reading_paused_) read_more();
}

void relay_connection::arm_timer() {
    const std::int64_t deadline =
        input_.opened() ? last_input_ms_ + context_.config.idle_timeout_s * 1000LL
                        : started_ms_ + context_.config.opening_timeout_s * 1000LL;
    const std::int64_t wait = std::max<std::int64_t>(deadline - mirn::now_ms(), 1) + 1;
    timer_.expires_after(std::chrono::milliseconds(wait));
    timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (!error) self->check_timer();
    });
}

void relay_connection::check_timer() {
    {
        std::lock_guard guard(write_lock_);
        if (closed_) return;
    }
    const std::int64_t now = mirn::now_ms();
    if (!input_.opened() && now - started_ms_ >= context_.config.opening_timeout_s * 1000LL) {
        close_now("no opening within the time-out");
        return;
    }
    if (input_.opened() && now - last_input_ms_ >= context_.config.idle_timeout_s * 1000LL) {
        close_now("idle for longer than the time-out");
        return;
    }
    arm_timer();
}

void relay_connection::send_frame(std::uint16_t sub_channel, std::string_view payload) {
    queue_output(mirn::mux_frame::header_size + payload.size(), [&](std::string& out) {
        mirn::mux_frame::append(out, sub_channel, payload, frame_function);
    });
}

void relay_connection::queue_output(std::size_t size,
                                    const std::function<void(std::string&)>& append) {
    bool start_writing = false;
    {
        std::lock_guard guard(write_lock_);
        if (closed_) return;
        if (outgoing_.size() + writing_.size() + size > max_output) {
            outgoing_.clear();
            close("its output is above the bound: the peer does not read");
            return;
        }
        append(outgoing_);
        if (!write_active_) start_writing = write_active_ = true;
    }
    if (start_writing) asio::post(strand_, [self = shared_from_this()] { self->write_next(); });
}

void relay_connection::write_next() {
    {
        std::lock_guard guard(write_lock_);
        if (closed_) return;
        writing_.swap(outgoing_);
    }
    stream_->write(shared_from_this(), writing_);
}

void relay_connection::stream_written(const asio::error_code& error) {
    if (error) {
        close_now("write failed: " + error.message());
        return;
    }
    std::vector<std::weak_ptr<relay_connection>> resumed;
    bool more = false;
    {
        std::lock_guard guard(write_lock_);
        writing_.clear();
        more = !outgoing_.empty();
        write_active_ = more;
        if (outgoing_.size() < high_water) resumed.swap(drain_waiters_);
    }
    for (const auto& waiter : resumed) {
        if (const auto reader = waiter.lock()) {
            asio::post(reader->strand_, [reader] { reader->resume_reading(); });
        }
    }
    if (more) {
        write_next();
    } else {
        pump_downloads();
    }
}

bool relay_connection::wait_for_drain(const std::weak_ptr<relay_connection>& waiter) {
    std::lock_guard guard(write_lock_);
    if (closed_ || outgoing_.size() + writing_.size() <= high_water) return false;
    drain_waiters_.push_back(waiter);
    return true;
}

void relay_connection::resume_reading() {
    if (!reading_paused_) return;
    reading_paused_ = false;
    {
        std::lock_guard guard(write_lock_);
        if (closed_) return;
    }
    read_more();
}

void relay_connection::pump_downloads() {
    while (downloads_.running()) {
        {
            std::lock_guard guard(write_lock_);
            if (closed_ || outgoing_.size() + writing_.size() >= high_water) return;
        }
        const auto message = downloads_.next();
        if (!message) return;
        send_frame(3, *message);
    }
}

void relay_connection::close(std::string why) {
    asio::post(strand_, [self = shared_from_this(), why = std::move(why)] { self->close_now(why); });
}

void relay_connection::close_stream(const char* why) { close(why); }

void relay_connection::leave_pipe() {
    std::lock_guard guard(stream_lock_);
    stream_state_ = stream_state::joined;
    partner_.reset();
    held_.clear();
}

void relay_connection::close_now(const std::string& why) {
    {
        std::lock_guard guard(write_lock_);
        if (closed_) return;
        closed_ = true;
        outgoing_.clear();
        drain_waiters_.clear();
    }
    log_line((mirn::format("%1%: connection closed: %2%") % peer_ % why).str());
    stream_->close();
    timer_.cancel();
    std::shared_ptr<relay_connection> partner;
    {
        std::lock_guard guard(stream_lock_);
        partner = partner_.lock();
        partner_.reset();
        held_.clear();
    }
    // The multiplexer cannot close one sub-channel: the partner's whole
    // connection goes, and both sides rejoin on fresh streams.
    if (partner) partner->close("its session partner's connection broke");
    if (stream_session_) {
        context_.sessions.detach_stream(stream_session_, stream_side_, this);
        context_.sessions.release(stream_session_, mirn::now_ms());
        log_line((mirn::format("session %1%: %2% stream left") % stream_session_->id %
                  side_name(stream_side_)).str());
        stream_session_.reset();
    }
}

void relay_connection::opened() {
    queue_output(accepted_opening.size(), [](std::string& out) { out.append(accepted_opening); });
}

void relay_connection::rpc_message(std::string_view message) {
    const auto parsed = mirn::rpc_message::parse(message, "relay::relay_connection::rpc_message");
    if (parsed.is_answer) {
        // The program's keep-alive is an answer to call 0; it gets one back,
        // which it counts as control activity.
        if (parsed.answer_number == 0) {
            send_frame(0, mirn::packet_lines::frame(mirn::rpc_message::answer("0", "")));
        } else if (const auto text = peer_calls_.answered(parsed.answer_number, parsed.body)) {
            log_line(peer_ + ": " + *text);
        }
        return;
    }
    const std::string result = calls_.answer(mirn::packet(parsed.body));
    send_frame(0, mirn::packet_lines::frame(mirn::rpc_message::answer(parsed.call_word, result)));
}

bool relay_connection::call_peer(const std::string& text) {
    const auto message = peer_calls_.start(text);
    if (!message) return false;
    send_frame(0, mirn::packet_lines::frame(*message));
    return true;
}

void relay_connection::named_message(std::string_view packet) {
    log_line(peer_ + ": message " + named_message_text(packet));
}

void relay_connection::download_message(std::string_view packet) {
    if (const auto refusal = downloads_.take(packet)) send_frame(3, *refusal);
    pump_downloads();
}

void relay_connection::stream_bytes(std::string_view bytes) {
    if (stream_session_) {
        forward(bytes);
    } else {
        take_handshake(bytes);
    }
}

void relay_connection::take_handshake(std::string_view bytes) {
    std::string rest;
    const auto request = handshake_.push(bytes, rest);
    if (!request) return;
    handshake_.reset();
    const auto& s = calls_.current_session();
    if (!context_.joins.allowed(peer_, mirn::now_ms())) {
        refuse_handshake("HTTP/1.0 429 Too many failed joins", "too many failed joins");
        return;
    }
    if (!s) {
        refuse_handshake("HTTP/1.0 403 No session joined on this connection",
                         "no session call on this connection");
        return;
    }
    const bool matches = request->by_id()
                             ? request->id_line == s->id_line && request->digest_line == s->digest_line
                             : request->port && *request->port == s->number;
    if (!matches) {
        const bool blocked = context_.joins.failed(peer_, mirn::now_ms());
        ++context_.counters.failed_joins;
        refuse_handshake("HTTP/1.0 404 No such session",
                         std::string("unknown session or wrong key") +
                             (blocked ? "; further joins from this address are refused for a minute"
                                      : ""));
        return;
    }
    // The answer goes out before any byte of the partner.
    send_frame(1, joined_answer);
    {
        std::lock_guard guard(stream_lock_);
        stream_state_ = stream_state::waiting;
    }
    stream_session_ = s;
    stream_side_ = calls_.current_side();
    context_.sessions.hold(s);
    log_line((mirn::format("session %1%: %2% stream from %3% accepted") % s->id %
              side_name(stream_side_) % peer_).str());
    switch (context_.sessions.attach_stream(s, stream_side_, shared_from_this())) {
        case attach_result::ended: close_now("the session has ended"); return;
        case attach_result::joined:
            ++context_.counters.sessions_joined;
            log_line((mirn::format("session %1%: desk and client joined") % s->id).str());
            break;
        case attach_result::waiting: break;
    }
    if (!rest.empty()) forward(rest);
}

void relay_connection::refuse_handshake(const char* status_line, const std::string& why) {
    log_line((mirn::format("%1%: session handshake refused: %2%") % peer_ % why).str());
    send_frame(1, std::string(status_line) + "\r\n\r\n");
}

void relay_connection::join(const std::shared_ptr<stream_end>& partner) {
    auto other = std::static_pointer_cast<relay_connection>(partner);
    std::lock_guard guard(stream_lock_);
    stream_state_ = stream_state::joined;
    partner_ = other;
    if (!held_.empty()) {
        context_.counters.bytes_relayed += held_.size();
        other->send_frame(1, held_);
        held_.clear();
    }
}

void relay_connection::forward(std::string_view bytes) {
    std::shared_ptr<relay_connection> partner;
    {
        std::lock_guard guard(stream_lock_);
        if (stream_state_ == stream_state::waiting) {
            if (held_.size() + bytes.size() > max_held) {
                close("more stream bytes than the bound wait for the session partner");
            } else {
                held_.append(bytes);
            }
            return;
        }
        partner = partner_.lock();
        if (!partner) return;  // the pipe is gone; this connection is being closed
        partner->send_frame(1, bytes);
        context_.counters.bytes_relayed += bytes.size();
    }
    if (partner->wait_for_drain(weak_from_this())) reading_paused_ = true;
}

}  // namespace relay
