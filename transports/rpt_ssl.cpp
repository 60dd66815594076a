#include "transports/rpt_ssl.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "core/format.h"
#include "core/library_lock.h"
#include "core/log.h"

namespace {

void log_line(const std::string& text) { mirn::log({"SSL transport"}, text); }

// Cipher bytes collected before they are sent below: four full records.
constexpr std::size_t cipher_piece_size = 64 * 1024;

// Marks the object busy for the life of the scope.
class busy_scope {
public:
    explicit busy_scope(bool& busy) : busy_(busy) { busy_ = true; }
    ~busy_scope() { busy_ = false; }
    busy_scope(const busy_scope&) = delete;
    busy_scope& operator=(const busy_scope&) = delete;

private:
    bool& busy_;
};

}  // namespace

rptSSL::rptSSL(mirn::object<rptTransportSink> sink, mirn::object<mirn::ssl_ctx> context,
               bool server)
    : sink_(std::move(sink)),
      connection_(new mirn::ssl(std::move(context))),
      state_(server ? state::server_handshake : state::client_handshake) {
    connection_->bind_bio(mirn::new_ssl_bio(*this));
    // The cipher bytes are in memory already: take them in large reads.
    connection_->read_ahead();
}

void rptSSL::attach(mirn::object<rptTransport> lower) {
    mirn::library_guard guard;
    if (lower_) {
        throw mirn::exception("mirn::rptSSL::attach", 20003, nullptr,
                              {"a lower transport is attached already"});
    }
    lower_ = lower;
    lower->set_sink(mirn::object<rptTransportSink>(this));
    pump();
}

void rptSSL::send(const std::string& data) {
    mirn::library_guard guard;
    pump(data);
    ready_handling();
}

void rptSSL::received(const std::string& data) {
    mirn::library_guard guard;
    // The layer below may hold the only reference and drop it when the pump
    // closes it: this object lives until the call is done.
    const mirn::object<rptSSL> self(this);
    const bool in_place = !busy_ && incoming_offset_ == incoming_.size();
    if (in_place) {
        // Nothing older waits: the session reads the bytes where they are.
        arriving_ = data;
    } else {
        incoming_ += data;
    }
    try {
        pump();
    } catch (...) {
        // Already closed and reported as broken to the sink.
    }
    if (in_place) keep_unread_arrival();
}

void rptSSL::keep_unread_arrival() {
    // Whatever came in during the pump arrived after these bytes.
    incoming_.erase(0, incoming_offset_);
    incoming_.insert(0, arriving_);
    incoming_offset_ = 0;
    arriving_ = {};
}

void rptSSL::broken() {
    const mirn::object<rptSSL> self(this);  // see received
    {
        mirn::library_guard guard;
        if (state_ != state::established && state_ != state::broken) {
            remember_failure(mirn::exception("mirn::rptSSL::broken", 22015, nullptr));
        }
        lower_failed_ = true;
        if (busy_) {
            // The running pump closes the transport when it ends.
            state_ = state::broken;
            return;
        }
    }
    close();
}

void rptSSL::ready() {
    mirn::library_guard guard;
    const mirn::object<rptSSL> self(this);  // see received
    ready_handling();
}

void rptSSL::close() {
    mirn::object<rptTransportSink> sink;
    mirn::object<rptTransport> lower;
    {
        mirn::library_guard guard;
        if (busy_) {
            close_due_ = true;
            return;
        }
        if (state_ == state::established && !lower_failed_) {
            busy_scope busy(busy_);
            closing_ = true;  // a peer that has gone already is no failure now
            try {
                connection_->shutdown();
            } catch (...) {
                // The peer learns of the end when the transport below closes.
            }
            send_cipher();  // the close alert, if it was written
        }
        state_ = state::broken;
        sink = std::move(sink_);
        lower = std::move(lower_);
        outgoing_.clear();
        incoming_.clear();
        incoming_offset_ = 0;
        arriving_ = {};
    }
    try {
        if (sink) sink->broken();
    } catch (...) {
        // The sink's trouble; the transport is closed either way.
    }
    try {
        if (lower) lower->close();
    } catch (...) {
        // Nothing more to do with it.
    }
}

void rptSSL::set_sink(mirn::object<rptTransportSink> sink) {
    mirn::library_guard guard;
    sink_.swap(sink);  // the old sink is released after the lock has been left
}

rptSSL::state rptSSL::current_state() const {
    mirn::library_guard guard;
    return state_;
}

std::unique_ptr<mirn::exception> rptSSL::failure() const {
    mirn::library_guard guard;
    return failure_ ? failure_->clone() : nullptr;
}

long rptSSL::write_cipher(const char* data, long size) {
    if (state_ == state::broken || lower_failed_) return failed;
    if (!lower_) return retry;
    cipher_out_.append(data, static_cast<std::size_t>(size));
    // A large write leaves in bounded pieces, not in one buffer as large as
    // itself that would then be kept.
    if (cipher_out_.size() >= cipher_piece_size) send_cipher();
    return lower_failed_ ? failed : size;
}

void rptSSL::send_cipher() {
    if (cipher_out_.empty()) return;
    if (state_ == state::broken || lower_failed_ || !lower_) {
        cipher_out_.clear();
        return;
    }
    try {
        lower_->send(cipher_out_);
        cipher_out_.clear();
        return;
    } catch (const mirn::exception& e) {
        remember_failure(e);
    } catch (const std::exception& e) {
        remember_failure(mirn::exception("mirn::rptSSL::write", 20004, nullptr, {e.what()}));
    }
    cipher_out_.clear();
    lower_failed_ = true;
    state_ = state::broken;
}

long rptSSL::read_cipher(char* data, long size) {
    if (state_ == state::broken) return failed;
    if (!arriving_.empty()) {
        const std::size_t count = std::min(arriving_.size(), static_cast<std::size_t>(size));
        std::memcpy(data, arriving_.data(), count);
        arriving_.remove_prefix(count);
        return static_cast<long>(count);
    }
    const std::size_t available = incoming_.size() - incoming_offset_;
    if (available == 0) return retry;
    const std::size_t count = std::min(available, static_cast<std::size_t>(size));
    std::memcpy(data, incoming_.data() + incoming_offset_, count);
    incoming_offset_ += count;
    drop_consumed_input();
    return static_cast<long>(count);
}

void rptSSL::drop_consumed_input() {
    if (incoming_offset_ == incoming_.size()) {
        incoming_.clear();
        incoming_offset_ = 0;
    } else if (incoming_offset_ > incoming_.size() / 2) {
        incoming_.erase(0, incoming_offset_);
        incoming_offset_ = 0;
    }
}

void rptSSL::pump(std::string_view fresh) {
    if (busy_) {
        outgoing_ += fresh;
        pump_again_ = true;
        return;
    }
    {
        busy_scope busy(busy_);
        try {
            do {
                pump_again_ = false;
                pump_steps(fresh);
                fresh = {};
            } while (pump_again_ && !close_due_ && state_ != state::broken);
        } catch (const mirn::exception& e) {
            remember_failure(e);
            send_cipher();  // the alert OpenSSL wrote tells the peer why
            state_ = state::broken;
        } catch (const std::exception& e) {
            remember_failure(mirn::exception("mirn::rptSSL::flush", 20004, nullptr, {e.what()}));
            send_cipher();
            state_ = state::broken;
        }
    }
    if (close_due_) {
        // Asked for by the sink or by the peer's close alert: no error.
        close_due_ = false;
        close();
        return;
    }
    if (state_ == state::broken) {
        close();
        throw mirn::exception("mirn::rptSSL::flush", 20005, failure_.get(),
                              {__FILE__, __LINE__, "mirn::rptSSL::flush"});
    }
    if (ready_due_) {
        ready_due_ = false;
        notify_ready_if_idle();
    }
}

void rptSSL::pump_steps(std::string_view fresh) {
    if (state_ == state::client_handshake || state_ == state::server_handshake) {
        const bool done = state_ == state::client_handshake ? connection_->connect()
                                                            : connection_->accept();
        send_cipher();
        if (!done) {
            outgoing_ += fresh;
            return;
        }
        state_ = state::established;
        ready_due_ = true;
        log_line((mirn::format("session established (%1%)") % connection_->description()).str());
    }
    while (state_ == state::established && !close_due_) {
        write_plain(fresh);
        fresh = {};
        const bool delivered = connection_->read(plain_);
        send_cipher();  // a read may answer the peer (a key update, a close alert)
        if (!delivered) return;
        if (plain_.empty()) {
            log_line("the peer closed the session");
            close_due_ = true;
            return;
        }
        const mirn::object<rptTransportSink> sink = sink_;
        if (sink) sink->received(plain_);
    }
}

void rptSSL::write_plain(std::string_view fresh) {
    if (!outgoing_.empty()) {
        outgoing_ += fresh;
        if (connection_->write(outgoing_)) outgoing_.clear();
    } else if (!fresh.empty() && !connection_->write(fresh)) {
        // Offered again from outgoing_ later: the same bytes, moved.
        outgoing_.assign(fresh);
    }
    send_cipher();
}

void rptSSL::ready_handling() {
    if (busy_) {
        ready_due_ = true;
        return;
    }
    notify_ready_if_idle();
}

void rptSSL::notify_ready_if_idle() {
    if (state_ != state::established || !outgoing_.empty()) return;
    const mirn::object<rptTransportSink> sink = sink_;
    if (sink) sink->ready();
}

void rptSSL::remember_failure(const mirn::exception& failure) {
    if (failure_ || closing_) return;  // the first failure is the cause
    failure_ = failure.clone();
    log_line((mirn::format("session failed: %1%") % failure.full_text()).str());
}
