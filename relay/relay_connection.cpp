/*
 * Runs one relay connection on its strand. Bytes read from the stream go into input_, whose
 * callbacks (opened, rpc_message, stream_bytes, named_message, download_message) drive the rest;
 * output goes through a two-buffer queue under write_lock_ that any thread may fill. Reading stops
 * while any bit of paused_ is set and starts again only when all are cleared. Session stream bytes
 * go to one of three places: a pending handshake that the directory is asked about, a joined
 * partner connection, or a relay_link to the relay that holds the session. close_now is the one
 * teardown path; closed_ makes it run once, and it also drops the partner, the link and the
 * session attachment.
 */
#include "relay/relay_connection.h"

#include <algorithm>
#include <utility>

#include "core/clock.h"
#include "core/format.h"
#include "core/log_text.h"
#include "core/location_error.h"
#include "relay/named_message_text.h"
#include "relay/relay_link_claim.h"
#include "relay/secure_random.h"
#include "relay/stream_operations.h"
#include "rpt/error_text.h"
#include "rpt/mux_frame.h"
#include "rpt/packet_lines.h"
#include "rpt/rpc_message.h"

namespace relay {
namespace {

// Passed to mux_frame::append as the caller's name.
constexpr const char* frame_function = "relay::relay_connection::send_frame";
// The answer to an opening that carries no link claim.
constexpr std::string_view accepted_opening = "HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n\r\n";
// Sent on sub-channel 1 once a session handshake is accepted.
constexpr std::string_view joined_answer = "HTTP/1.0 200 OK\r\n\r\n";

// The control calls a connection may make at once before its budget
// counts: a program's whole start-up takes about fifteen.
double call_burst(int per_second) { return std::max(20.0, 2.0 * per_second); }

// Link claims carry a time that is checked against this one, so both ends read the wall clock
// rather than a steady clock.
std::int64_t unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Random bytes that make two link openings of one second differ.
constexpr std::size_t link_nonce_bytes = 8;

}  // namespace

// Members are built in declaration order, so stream_ is already moved in when strand_ reads its
// executor. calls_' poster uses shared_from_this, so calls_ must not post before a shared_ptr owns
// the connection.
relay_connection::relay_connection(relay_context& context,
                                   std::unique_ptr<connection_stream> stream,
                                   std::unique_ptr<connection_quota::ticket> admission)
    : context_(context),
      stream_(std::move(stream)),
      strand_(stream_->executor()),
      timer_(strand_),
      peer_(stream_->peer()),
      admission_(std::move(admission)),
      budget_timer_(strand_),
      calls_(context, log_, [this](std::function<void()> task) { post_to_strand(std::move(task)); }),
      downloads_(context.config.package_folder),
      call_budget_(context.config.max_calls_per_second,
                   call_burst(context.config.max_calls_per_second)) {
    // connections counts every connection; open_connections is decremented by the destructor, so
    // it counts live ones.
    ++context_.counters.connections;
    ++context_.counters.open_connections;
}

relay_connection::~relay_connection() { --context_.counters.open_connections; }

// Capturing self keeps the connection alive until the task has run, even after every other owner
// has let go.
void relay_connection::post_to_strand(std::function<void()> task) {
    asio::post(strand_, [self = shared_from_this(), task = std::move(task)] { task(); });
}

void relay_connection::start() {
    asio::post(strand_, [self = shared_from_this()] {
        // Both times start now: until the opening arrives arm_timer measures from started_ms_, and
        // from last_input_ms_ after it.
        self->started_ms_ = self->last_input_ms_ = mirn::now_ms();
        // The opening's time-out also bounds a TLS handshake.
        self->arm_timer();
        self->stream_->start(self);
    });
}

// A failed start is counted as rejected; otherwise the read loop begins.
void relay_connection::stream_started(const asio::error_code& error) {
    if (error) {
        ++context_.counters.rejected_connections;
        close_now("the stream could not be started: " + error.message());
        return;
    }
    read_more();
}

// One read is outstanding at a time; stream_read and resume_reading call this only when paused_ is
// zero.
void relay_connection::read_more() { stream_->read(shared_from_this()); }

void relay_connection::stream_read(const asio::error_code& error, std::string_view bytes) {
    if (error) {
        close_now(error == asio::error::eof ? "closed by the peer" : error.message());
        return;
    }
    // Set before parsing, so bytes that fail to parse still count as input.
    last_input_ms_ = mirn::now_ms();
    try {
        // Any exception thrown while pushing, including one from a callback, closes the connection
        // as bad input.
        input_.push(bytes);
    } catch (...) {
        ++context_.counters.rejected_connections;
        close_now("bad input: " + mirn::loggable(mirn::current_error_text(), 512));
        return;
    }
    {
        // A callback run during push may have closed the connection, and reading must not go on
        // then.
        std::lock_guard guard(write_lock_);
        if (closed_) return;
    }
    check_limits();
    if (paused_ == 0) read_more();
}

// wait_ms gives how long until the budget is out of debt. The pause bit stops a second timer from
// being armed. When the timer fires, resume_reading calls this again, which pauses anew if the
// debt remains. A cancelled timer (close_now) resumes nothing.
void relay_connection::check_limits() {
    const std::int64_t wait = call_budget_.wait_ms(mirn::now_ms());
    if (wait > 0 && !(paused_ & call_budget)) {
        pause_reading(call_budget);
        budget_timer_.expires_after(std::chrono::milliseconds(wait));
        budget_timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
            if (!error) self->resume_reading(call_budget);
        });
    }
    if (!pipe_joined_) {
        std::lock_guard guard(write_lock_);
        // Example: an unjoined connection with 70 KiB queued and in flight stops reading;
        // stream_written resumes it once outgoing_ is at or below 64 KiB.
        if (outgoing_.size() + writing_.size() > unjoined_output_pause) pause_reading(own_output);
    }
}

std::size_t relay_connection::output_bound() const {
    // 16 MiB once a pipe is joined, 1 MiB before.
    return pipe_joined_ ? max_output : unjoined_max_output;
}

void relay_connection::arm_timer() {
    const std::int64_t deadline =
        input_.opened() ? last_input_ms_ + context_.config.idle_timeout_s * 1000LL
                        : started_ms_ + context_.config.opening_timeout_s * 1000LL;
    // The wait is at least 1 ms, plus 1 more so the timer fires just past the deadline and
    // check_timer's >= test holds. Example: idle time-out 60 s, last input 10 s ago, so wait =
    // 50001 ms. A deadline already past gives 2 ms.
    const std::int64_t wait = std::max<std::int64_t>(deadline - mirn::now_ms(), 1) + 1;
    timer_.expires_after(std::chrono::milliseconds(wait));
    // close_now cancels the timer; the cancelled wait has an error and does nothing.
    timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (!error) self->check_timer();
    });
}

// Input may have arrived since the timer was armed, so the limits are checked again; if neither
// has passed, the timer is re-armed from the newer time.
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
    // The size includes the frame header, so the bound counts framed bytes. Capturing by reference
    // is sound because queue_output runs append before it returns.
    queue_output(mirn::mux_frame::header_size + payload.size(), [&](std::string& out) {
        mirn::mux_frame::append(out, sub_channel, payload, frame_function);
    });
}

// Callable from any thread. If the new bytes would pass the bound, queued output is dropped and a
// close is posted. Example: unjoined, 900 KiB queued, a 200 KiB frame passes 1 MiB and closes.
// Only the caller that finds no write active posts write_next, so one write chain runs at a time.
void relay_connection::queue_output(std::size_t size,
                                    const std::function<void(std::string&)>& append) {
    bool start_writing = false;
    {
        std::lock_guard guard(write_lock_);
        if (closed_) return;
        if (outgoing_.size() + writing_.size() + size > output_bound()) {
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
        // All queued bytes move to writing_, which is left alone until stream_written clears it;
        // new output collects in outgoing_.
        writing_.swap(outgoing_);
    }
    stream_->write(shared_from_this(), writing_);
}

// Drain waiters are taken once outgoing_ is below high_water and run after the lock is released.
// Downloads are pumped only when nothing more is queued, so they fill an idle output.
void relay_connection::stream_written(const asio::error_code& error) {
    if (error) {
        close_now("write failed: " + error.message());
        return;
    }
    std::vector<std::function<void()>> resumed;
    bool more = false;
    bool own_drained = false;
    {
        std::lock_guard guard(write_lock_);
        writing_.clear();
        more = !outgoing_.empty();
        write_active_ = more;
        if (outgoing_.size() < high_water) resumed.swap(drain_waiters_);
        // Compared with outgoing_ only: writing_ has just been cleared.
        own_drained = outgoing_.size() <= unjoined_output_pause;
    }
    for (const auto& on_drained : resumed) on_drained();
    if (own_drained) resume_reading(own_output);
    if (more) {
        write_next();
    } else {
        pump_downloads();
    }
}

// False when closed or at most high_water is queued, so the caller keeps reading; otherwise the
// callback waits in drain_waiters_ until stream_written runs it. close_now drops waiters without
// calling them.
bool relay_connection::wait_for_drain(std::function<void()> on_drained) {
    std::lock_guard guard(write_lock_);
    if (closed_ || outgoing_.size() + writing_.size() <= high_water) return false;
    drain_waiters_.push_back(std::move(on_drained));
    return true;
}

void relay_connection::resume_reading(pause_reason why) {
    // A duplicate resume for a reason that is not set returns here, so it cannot start a second
    // read.
    if (!(paused_ & why)) return;
    paused_ &= ~why;
    {
        std::lock_guard guard(write_lock_);
        if (closed_) return;
    }
    // check_limits may set pause bits again; reading goes on only when none is left.
    check_limits();
    if (paused_ == 0) read_more();
}

void relay_connection::pump_downloads() {
    // Below the bound with room for a whole chunk: an unjoined desk's bound
    // is no larger than the high water mark.
    const std::size_t pause_at = std::min(high_water, output_bound() / 2);
    while (downloads_.running()) {
        {
            std::lock_guard guard(write_lock_);
            // Stops at pause_at; stream_written pumps again once the output is empty.
            if (closed_ || outgoing_.size() + writing_.size() >= pause_at) return;
        }
        const auto message = downloads_.next();
        if (!message) return;
        // Sub-channel 3 carries the download traffic.
        send_frame(3, *message);
        if (const auto sent = downloads_.take_sent()) {
            ++context_.counters.packages_sent;
            log_line(peer_ + ": sent package " + mirn::loggable(sent->name) + " (" +
                     std::to_string(sent->bytes) + " bytes)");
        }
    }
}

void relay_connection::close(std::string why) {
    // Posting lets any thread close; close_now runs on the strand.
    asio::post(strand_, [self = shared_from_this(), why = std::move(why)] { self->close_now(why); });
}

void relay_connection::close_stream(const char* why) { close(why); }

// The state stays joined but with no partner, so forward drops later bytes rather than holding
// them.
void relay_connection::leave_pipe() {
    std::lock_guard guard(stream_lock_);
    stream_state_ = stream_state::joined;
    partner_.reset();
    held_.clear();
}

void relay_connection::close_now(const std::string& why) {
    {
        std::lock_guard guard(write_lock_);
        // Setting closed_ under write_lock_ makes every later close return here and stops
        // queue_output and write_next.
        if (closed_) return;
        closed_ = true;
        outgoing_.clear();
        drain_waiters_.clear();
    }
    log_.last_line((mirn::format("%1%: connection closed: %2%") % peer_ % why).str());
    stream_->close();
    if (link_) link_->close();
    link_.reset();
    // Cancelled timers call their handlers with an error, which do nothing.
    timer_.cancel();
    budget_timer_.cancel();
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
    // stream_session_ is reset below, so the session is detached and released once.
    if (stream_session_) {
        context_.sessions.detach_stream(stream_session_, stream_side_, this);
        context_.sessions.release(stream_session_, mirn::now_ms());
        log_.last_line((mirn::format("session %1%: %2% stream left") % stream_session_->id %
                  side_name(stream_side_)).str());
        stream_session_.reset();
    }
}

void relay_connection::opened(const xstd::http& opening) {
    // A link claim makes this connection a link from another relay; take_link answers through the
    // handshake instead of the accepted opening.
    if (const std::string claim = opening.get(link_claim_header); !claim.empty()) {
        take_link(claim, opening.get(link_proof_header));
        return;
    }
    queue_output(accepted_opening.size(), [](std::string& out) { out.append(accepted_opening); });
}

void relay_connection::rpc_message(std::string_view message) {
    // Every control message is charged, answers and keep-alives included.
    call_budget_.charge(mirn::now_ms());
    const auto parsed = mirn::rpc_message::parse(message, "relay::relay_connection::rpc_message");
    if (parsed.is_answer) {
        // The program's keep-alive is an answer to call 0; it gets one back,
        // which it counts as control activity.
        if (parsed.answer_number == 0) {
            const std::string keep_alive =
                mirn::packet_lines::frame(mirn::rpc_message::answer("0", ""));
            // Sub-channel 0 carries control calls and answers.
            send_frame(0, keep_alive);
            // The link's far end has an idle time-out as this connection has.
            if (link_) link_->send_control(keep_alive);
        } else if (const auto text = peer_calls_.answered(parsed.answer_number, parsed.body)) {
            log_line(peer_ + ": " + mirn::loggable(*text));
        }
        return;
    }
    // The answer may come later; the callback keeps the connection alive and the call word, and
    // send_frame may run from any thread.
    calls_.answer(mirn::packet(parsed.body),
                  [self = shared_from_this(), word = parsed.call_word](const std::string& result) {
                      self->send_frame(0, mirn::packet_lines::frame(
                                              mirn::rpc_message::answer(word, result)));
                  });
}

bool relay_connection::call_peer(const std::string& text) {
    // start gives nothing when the call cannot be started, and false is returned.
    const auto message = peer_calls_.start(text);
    if (!message) return false;
    send_frame(0, mirn::packet_lines::frame(*message));
    return true;
}

void relay_connection::named_message(std::string_view packet) {
    call_budget_.charge(mirn::now_ms());
    log_line(peer_ + ": message " + mirn::loggable(named_message_text(packet)) + " (" +
             std::to_string(packet.size()) + " bytes)");
}

void relay_connection::download_message(std::string_view packet) {
    call_budget_.charge(mirn::now_ms());
    // A refusal goes back on sub-channel 3 before downloads are pumped.
    if (const auto refusal = downloads_.take(packet)) send_frame(3, *refusal);
    pump_downloads();
}

// Once link_ is set, all stream bytes go to the link; before a session is attached, they are
// handshake bytes.
void relay_connection::stream_bytes(std::string_view bytes) {
    if (link_) {
        send_to_link(bytes);
    } else if (stream_session_) {
        forward(bytes);
    } else {
        take_handshake(bytes);
    }
}

void relay_connection::take_handshake(std::string_view bytes) {
    // While pending, bytes are held up to max_held (1 MiB) and replayed when the wait ends.
    if (handshake_pending_) {
        // Bytes that follow a handshake while the directory is asked wait with it.
        if (held_after_handshake_.size() + bytes.size() > max_held) {
            close_now("more stream bytes than the bound follow a session handshake");
        } else {
            held_after_handshake_.append(bytes);
        }
        return;
    }
    // Raw bytes are kept so the handshake can be replayed verbatim to another relay. Example:
    // pushes of 50 and 50 bytes with the handshake ending 20 bytes into the second give rest 30
    // and a head of 70.
    handshake_bytes_.append(bytes);
    std::string rest;
    const auto request = handshake_.push(bytes, rest);
    // No complete handshake yet: wait for more bytes.
    if (!request) return;
    handshake_.reset();
    handshake_head_ = handshake_bytes_.substr(0, handshake_bytes_.size() - rest.size());
    handshake_bytes_.clear();
    if (calls_.current_session() && calls_.join_check_fresh()) {
        // The call that gave this connection its session passed the join
        // checks, nothing failed here since, and the handshake can attach
        // to that session only: the directory is not asked again (a round
        // trip less per stream).
        finish_handshake(*request, join_block::none, rest);
        return;
    }
    handshake_pending_ = true;
    held_after_handshake_ = std::move(rest);
    // The callback may come from any thread. The finish is posted to the strand and takes held
    // bytes at that moment, so bytes that came during the wait go with it.
    context_.directory->join_blocked(
        join_address_, !request->by_id(), mirn::now_ms(),
        [self = shared_from_this(), request = *request](join_block block) {
            self->post_to_strand([self, request, block] {
                self->handshake_pending_ = false;
                self->finish_handshake(request, block,
                                       std::exchange(self->held_after_handshake_, {}));
            });
        });
}

// Checks run in order: closed, directory unreachable (503), joins blocked (429), no session (403),
// then key or number. A handshake by id must match the key digest; one by number must give the
// session's number as its port. Neither proof gives ended, and refuse_stream answers 404.
void relay_connection::finish_handshake(const session_handshake& request, join_block block,
                                        const std::string& rest) {
    {
        std::lock_guard guard(write_lock_);
        if (closed_) return;
    }
    const auto& s = calls_.current_session();
    if (block == join_block::unavailable) {
        refuse_handshake("HTTP/1.0 503 The session directory cannot be reached",
                         "the session directory cannot be reached");
        return;
    }
    if (block != join_block::none) {
        ++context_.counters.failed_joins;
        refuse_handshake("HTTP/1.0 429 Too many failed joins", "too many failed joins");
        return;
    }
    if (!s) {
        refuse_handshake("HTTP/1.0 403 No session joined on this connection",
                         "no session call on this connection");
        return;
    }
    const bool key_proven = request.by_id() && s->is_proven_by(request.id, request.key_digest);
    const bool number_matches = !request.by_id() && request.port && *request.port == s->number;
    const side which = calls_.current_side();
    const attach_result admission = key_proven || number_matches
                                        ? context_.sessions.admits(s, which, key_proven)
                                        : attach_result::ended;
    // Only waiting lets the stream attach; any other result is refused.
    if (admission != attach_result::waiting) {
        refuse_stream(admission, key_proven || number_matches);
        return;
    }
    // Another relay holds the desk's stream: this side meets it there. A
    // link from another relay is never forwarded again: no stream loops.
    if (const std::string holder = context_.sessions.holder_elsewhere(*s); !holder.empty()) {
        // Forwarding is refused to links, so a stream crosses relays once; otherwise the answer is
        // a 307 with the holder's address.
        if (context_.config.cross_relay == cross_relay_mode::forward && !is_link_) {
            // A desk that proved the key here may end the session from here.
            if (key_proven) calls_.key_proven();
            forward_to_holder(holder, *s, which, rest);
            return;
        }
        send_frame(1, "HTTP/1.0 307 Temporary Redirect\r\nLocation: " + holder + "\r\n\r\n");
        log_line((mirn::format("session %1%: %2% stream from %3% sent to the relay at %4%") %
                  s->id % side_name(which) % peer_ % holder).str());
        return;
    }
    // The answer goes out before any byte of the partner.
    send_frame(1, joined_answer);
    {
        std::lock_guard guard(stream_lock_);
        // Waiting makes forward hold this side's bytes until join sets joined.
        stream_state_ = stream_state::waiting;
    }
    stream_session_ = s;
    stream_side_ = which;
    context_.sessions.hold(s);
    if (key_proven) calls_.key_proven();
    if (which == side::desk) context_.directory->desk_attached(s);
    log_line((mirn::format("session %1%: %2% stream from %3% accepted") % s->id %
              side_name(stream_side_) % peer_).str());
    // Joined means both sides are present now; waiting means the partner has not come yet.
    switch (context_.sessions.attach_stream(s, stream_side_, shared_from_this(), key_proven)) {
        case attach_result::joined:
            ++context_.counters.sessions_joined;
            log_line((mirn::format("session %1%: desk and client joined") % s->id).str());
            break;
        case attach_result::waiting: break;
        default:
            // The session ended, or another client took its side, since the check.
            close_now("the session's side was taken or the session has ended");
            return;
    }
    // Bytes that came after the handshake go through forward, held up to max_held if the partner
    // is not there.
    if (!rest.empty()) forward(rest);
}

// Without names_session the answer is 404. A named session with another result than key_required
// or client_taken closes without an answer. The directory's text `begun` is added to the logged
// reason.
void relay_connection::refuse_stream(attach_result why, bool names_session) {
    const char* status_line = "HTTP/1.0 404 No such session";
    const char* reason = "unknown session or wrong key";
    if (names_session && why == attach_result::key_required) {
        status_line = "HTTP/1.0 403 The desk's stream needs the session key";
        reason = "a desk stream without the session key";
    } else if (names_session && why == attach_result::client_taken) {
        status_line = "HTTP/1.0 409 The session's client has joined";
        reason = "a second client by session number";
    } else if (names_session) {
        close_now("the session has ended");
        return;
    }
    ++context_.counters.failed_joins;
    context_.directory->failed_join(
        join_address_, mirn::now_ms(),
        [self = shared_from_this(), status_line, reason](std::string begun) {
            self->post_to_strand([self, status_line, why = reason + begun] {
                self->refuse_handshake(status_line, why);
            });
        });
}

void relay_connection::refuse_handshake(const char* status_line, const std::string& why) {
    // The status line and a blank line go out on sub-channel 1.
    calls_.handshake_refused();
    log_line((mirn::format("%1%: session handshake refused: %2%") % peer_ % why).str());
    send_frame(1, std::string(status_line) + "\r\n\r\n");
}

// pipe_joined_ raises the output bound to 16 MiB. Bytes this side sent while waiting go to the
// partner as one frame.
void relay_connection::join(const std::shared_ptr<stream_end>& partner) {
    auto other = std::static_pointer_cast<relay_connection>(partner);
    std::lock_guard guard(stream_lock_);
    stream_state_ = stream_state::joined;
    pipe_joined_ = true;
    partner_ = other;
    if (!held_.empty()) {
        context_.counters.bytes_relayed += held_.size();
        other->send_frame(1, held_);
        held_.clear();
    }
}

// Holding stream_lock_ while sending keeps bytes in order behind join's flush of held_, which
// takes the same lock.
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
    // This runs on the partner's strand, so resuming is posted to this connection's strand; the
    // weak pointer does not keep a closed reader alive.
    const auto on_drained = [weak = weak_from_this()] {
        if (const auto reader = weak.lock()) {
            asio::post(reader->strand_, [reader] { reader->resume_reading(partner_output); });
        }
    };
    // Above high_water on the partner, this side stops reading until the partner's output drains.
    if (partner->wait_for_drain(on_drained)) pause_reading(partner_output);
}

void relay_connection::take_link(const std::string& claim_text, const std::string& proof) {
    std::string why;
    const std::int64_t now_s = unix_seconds();
    // The claim is checked against the shared link secret and the current time; the proof is then
    // kept so the same opening cannot be used twice.
    auto claim = verified_link_claim(claim_text, proof, context_.config.link_secret(), now_s, why);
    if (claim && !context_.link_openings.first_use(proof, claim->time_s, now_s)) {
        why = "this opening was used before (a replay)";
        claim.reset();
    }
    if (!claim) {
        // Any refusal throws out of opened with the reason.
        MIRN_THROW_LOCATION_BECAUSE("relay::relay_connection::opened",
                                    "relay link refused: " + why);
    }
    is_link_ = true;
    // Failed joins count against the program's address that the link names, not this relay's.
    join_address_ = claim->peer;
    log_line((mirn::format("%1%: relay link for the %2% stream of session %3% from %4%") % peer_ %
              side_name(claim->which) % claim->session_id % claim->peer).str());
    // The handshake behind the opening waits until the session is known.
    handshake_pending_ = true;
    const side which = claim->which;
    // A session known here needs no directory call; otherwise the directory answer is posted back
    // to the strand.
    if (auto local = context_.sessions.find_by_id(claim->session_id)) {
        link_session_found(lookup_result{std::move(local)}, which);
        return;
    }
    context_.directory->find_by_id(
        claim->session_id, [self = shared_from_this(), which](lookup_result found) {
            self->post_to_strand([self, found, which] { self->link_session_found(found, which); });
        });
}

void relay_connection::link_session_found(const lookup_result& found, side which) {
    // Clearing pending first lets the replayed bytes run through take_handshake as a handshake,
    // which may ask the directory again.
    handshake_pending_ = false;
    if (!found.found) {
        close_now(found.unavailable ? "relay link: the session directory cannot be reached"
                                    : "relay link for a session that this relay does not know");
        return;
    }
    calls_.associate_link(found.found, which);
    if (auto held = std::exchange(held_after_handshake_, {}); !held.empty()) take_handshake(held);
}

void relay_connection::forward_to_holder(const std::string& holder, const session& s, side which,
                                         const std::string& rest) {
    const link_claim claim{s.id, which, peer_, unix_seconds(), random_hex(link_nonce_bytes)};
    // The link gets a weak pointer, so it does not keep this connection alive.
    link_ = std::make_shared<relay_link>(strand_, std::weak_ptr<link_events>(shared_from_this()));
    // The stream is a pipe's now: its output gets a pipe's bounds.
    pipe_joined_ = true;
    link_->open(holder, link_opening(claim, context_.config.link_secret()));
    log_line((mirn::format("session %1%: %2% stream from %3% forwarded to the relay at %4%") %
              s.id % side_name(which) % peer_ % holder).str());
    // The holding relay checks and answers the handshake itself.
    send_to_link(std::exchange(handshake_head_, {}));
    if (!rest.empty()) send_to_link(rest);
}

void relay_connection::send_to_link(std::string_view bytes) {
    // A true result means the link is full; reading resumes in link_drained.
    if (link_->send(bytes)) pause_reading(partner_output);
}

// Bytes from the holding relay go to this peer on sub-channel 1. If this output is above
// high_water, the link stops reading until it drains; the weak pointer lets the link go meanwhile.
void relay_connection::link_bytes(std::string_view bytes) {
    context_.counters.bytes_relayed += bytes.size();
    send_frame(1, bytes);
    const auto on_drained = [weak = std::weak_ptr<relay_link>(link_), strand = strand_] {
        asio::post(strand, [weak] {
            if (const auto link = weak.lock()) link->resume_reading();
        });
    };
    if (wait_for_drain(on_drained)) link_->pause_reading();
}

void relay_connection::link_drained() { resume_reading(partner_output); }

// An ended link ends this connection too.
void relay_connection::link_closed(const std::string& why) {
    close_now("the link to the holding relay ended: " + why);
}

}  // namespace relay
