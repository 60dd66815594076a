/*
 * Runs one hiredis asynchronous connection on an Asio strand. connect() creates the context and
 * wires hiredis' event hooks to waits on socket_; watch() turns each readiness into
 * redisAsyncHandleRead or redisAsyncHandleWrite; on_reply hands each reply back to its caller as a
 * redis_value. A lost connection, whether hiredis reports it or the watchdog in check_answers
 * forces it, passes through cleanup and disconnected to schedule_retry, which connects again after
 * a delay. The sent_ queue of send times is shared by send, on_reply and the watchdog.
 */
#include "relay/redis_link.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <algorithm>
#include <utility>

namespace relay {
namespace {

// The pointer hiredis passes back is context->data or ev.data, and connect() sets both to the
// link.
redis_link& link_of(void* data) { return *static_cast<redis_link*>(data); }

}  // namespace

redis_link::redis_link(asio::io_context& io, std::string host, std::uint16_t port,
                       std::string password, log_function log)
    : host_(std::move(host)),
      port_(port),
      password_(std::move(password)),
      log_(std::move(log)),
      strand_(asio::make_strand(io)),
      socket_(strand_),
      retry_timer_(strand_),
      watchdog_(strand_) {}

redis_link::~redis_link() { stop(); }

// This is not posted to the strand, so it needs the event loop stopped. Setting stopping_ first
// makes the disconnect and reply callbacks that redisAsyncFree triggers return without logging,
// retrying or calling handlers.
void redis_link::stop() {
    stopping_ = true;
    retry_timer_.cancel();
    watchdog_.cancel();
    if (context_) redisAsyncFree(context_);
}

// Posted so that on_connected_ and the first hiredis call run on the strand. The watchdog is
// started once here and then rearms itself for the link's whole life.
void redis_link::start(std::function<void()> connected) {
    asio::post(strand_, [self = shared_from_this(), connected = std::move(connected)]() mutable {
        self->on_connected_ = std::move(connected);
        self->connect();
        self->check_answers();
    });
}

// A null context or one with err set leads to a retry, not a stored context_.
void redis_link::connect() {
    redisAsyncContext* context = redisAsyncConnect(host_.c_str(), port_);
    if (!context) {
        log_("redis: no memory for a connection to " + address());
        schedule_retry();
        return;
    }
    if (context->err) {
        log_("redis: cannot connect to " + address() + ": " + context->errstr);
        redisAsyncFree(context);
        schedule_retry();
        return;
    }
    // The hooks must be installed before the first add_write, because hiredis asks for socket
    // readiness through them with ev.data. socket_ only wraps the descriptor that hiredis opened.
    context_ = context;
    context->data = this;
    context->ev.data = this;
    context->ev.addRead = &redis_link::add_read;
    context->ev.delRead = &redis_link::del_read;
    context->ev.addWrite = &redis_link::add_write;
    context->ev.delWrite = &redis_link::del_write;
    context->ev.cleanup = &redis_link::cleanup;
    socket_.assign(context->c.fd);
    redisAsyncSetConnectCallback(context, &redis_link::on_connect);
    redisAsyncSetDisconnectCallback(context, &redis_link::on_disconnect);
    // hiredis waits for the socket to become writable to finish the connect.
    add_write(this);
}

// Success resets the backoff, so the next break waits 100 ms again. AUTH is sent before up_ is set
// and before on_connected_, so it leaves first and every later command follows it on the same
// ordered connection.
void redis_link::connected(int status) {
    if (status != REDIS_OK) {
        // hiredis frees the context after this callback; cleanup forgot it.
        log_("redis: cannot connect to " + address() + ": the connection failed");
        schedule_retry();
        return;
    }
    retry_ms_ = first_retry_ms;
    if (!password_.empty()) {
        send({"AUTH", password_}, [self = shared_from_this()](std::optional<redis_value> reply) {
            if (reply && reply->type == redis_value::kind::error) {
                self->log_("redis: " + self->address() + " refused the password: " + reply->text);
            }
        });
    }
    up_ = true;
    ++connections_;
    log_("redis: connected to " + address());
    if (on_connected_) on_connected_();
}

void redis_link::disconnected(int status) {
    up_ = false;
    if (stopping_) return;
    log_("redis: the connection to " + address() +
         (status == REDIS_OK ? std::string(" was closed") : std::string(" broke")));
    schedule_retry();
}

// The waits run 100, 200, 400, 800, 1600, 3200 ms, then 5000 ms for every later attempt, since
// doubling 3200 is capped. A timer cancelled by stop() ends with an error and does not connect.
void redis_link::schedule_retry() {
    if (stopping_) return;
    const int wait = retry_ms_;
    retry_ms_ = std::min(retry_ms_ * 2, last_retry_ms);
    retry_timer_.expires_after(std::chrono::milliseconds(wait));
    retry_timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (!error && !self->stopping_) self->connect();
    });
}

// The check runs every 1000 ms (half the limit), so a silent server is noticed 2000 to 3000 ms
// after the oldest waiting command was sent. Only the front of sent_ is examined, because replies
// come in order.
void redis_link::check_answers() {
    watchdog_.expires_after(std::chrono::milliseconds(answer_limit_ms / 2));
    watchdog_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (error || self->stopping_) return;
        const auto limit = std::chrono::milliseconds(answer_limit_ms);
        if (self->context_ && !self->sent_.empty() &&
            std::chrono::steady_clock::now() - self->sent_.front() > limit) {
            // A server that stopped answering without closing the connection:
            // the commands waiting fail now, and the link connects anew.
            self->log_("redis: " + self->address() + " did not answer within " +
                       std::to_string(answer_limit_ms) + " ms; connecting again");
            // Freed, it fails the waiting commands and reports the
            // disconnection, which schedules the next attempt.
            redisAsyncFree(self->context_);
        }
        self->check_answers();
    });
}

// The post moves the work onto the strand, where up_ and context_ are tested. While the link is
// down, done gets no value at once instead of being queued.
void redis_link::command(std::vector<std::string> arguments, reply_handler done) {
    asio::post(strand_, [self = shared_from_this(), arguments = std::move(arguments),
                         done = std::move(done)]() mutable {
        if (!self->up_ || !self->context_) {
            if (done) done(std::nullopt);
            return;
        }
        self->send(arguments, std::move(done));
    });
}

// The handler lives on the heap because hiredis carries it as a void pointer until on_reply takes
// it. The send time is pushed before the call and popped if the call fails, so sent_ keeps one
// entry per command hiredis holds. On failure the handler comes back here and gets no value.
void redis_link::send(const std::vector<std::string>& arguments, reply_handler done) {
    std::vector<const char*> pointers;
    std::vector<std::size_t> sizes;
    for (const auto& argument : arguments) {
        pointers.push_back(argument.data());
        sizes.push_back(argument.size());
    }
    auto* handler = new reply_handler(std::move(done));
    sent_.push_back(std::chrono::steady_clock::now());
    if (redisAsyncCommandArgv(context_, &redis_link::on_reply, handler,
                              static_cast<int>(arguments.size()), pointers.data(),
                              sizes.data()) != REDIS_OK) {
        sent_.pop_back();
        auto failed = std::unique_ptr<reply_handler>(handler);
        if (*failed) (*failed)(std::nullopt);
    }
}

// Owning the handler in a unique_ptr deletes it on every path. A null reply means hiredis is
// failing the command without an answer.
void redis_link::on_reply(redisAsyncContext* context, void* reply, void* handler) {
    const std::unique_ptr<reply_handler> done(static_cast<reply_handler*>(handler));
    redis_link& link = link_of(context->data);
    // Redis answers in order: this reply is the oldest command's.
    if (!link.sent_.empty()) link.sent_.pop_front();
    if (link.stopping_ || !*done) return;
    if (!reply) {
        (*done)(std::nullopt);
        return;
    }
    (*done)(redis_value::from(*static_cast<redisReply*>(reply)));
}

// The waiting flag keeps at most one wait per direction running. After each readiness the wait
// calls hiredis, then rearms while hiredis still wants that direction. The lambda holds a
// reference to read_ or write_, which stays valid because self keeps the link alive.
void redis_link::watch(interest& which) {
    if (which.waiting || !which.wanted || !context_) return;
    which.waiting = true;
    const bool reading = &which == &read_;
    socket_.async_wait(reading ? asio::posix::stream_descriptor::wait_read
                               : asio::posix::stream_descriptor::wait_write,
                       [self = shared_from_this(), &which, reading](const asio::error_code& error) {
                           which.waiting = false;
                           // After cleanup, context_ is null and wanted is false, so a wait that
                           // wakes then ends here instead of touching a freed context.
                           if (error || !which.wanted || !self->context_) return;
                           if (reading) {
                               redisAsyncHandleRead(self->context_);
                           } else {
                               redisAsyncHandleWrite(self->context_);
                           }
                           self->watch(which);
                       });
}

void redis_link::add_read(void* data) {
    link_of(data).read_.wanted = true;
    link_of(data).watch(link_of(data).read_);
}

void redis_link::del_read(void* data) { link_of(data).read_.wanted = false; }

void redis_link::add_write(void* data) {
    link_of(data).write_.wanted = true;
    link_of(data).watch(link_of(data).write_);
}

void redis_link::del_write(void* data) { link_of(data).write_.wanted = false; }

// hiredis calls this whenever it frees the context. Release, unlike close, leaves the descriptor
// to hiredis. sent_ is emptied because none of those commands can be answered on a later
// connection.
void redis_link::cleanup(void* data) {
    redis_link& link = link_of(data);
    link.read_.wanted = link.write_.wanted = false;
    link.sent_.clear();
    link.up_ = false;
    link.context_ = nullptr;
    // hiredis closes the descriptor itself; the waits on it end as cancelled.
    if (link.socket_.is_open()) link.socket_.release();
}

void redis_link::on_connect(const redisAsyncContext* context, int status) {
    link_of(context->data).connected(status);
}

void redis_link::on_disconnect(const redisAsyncContext* context, int status) {
    link_of(context->data).disconnected(status);
}

}  // namespace relay
