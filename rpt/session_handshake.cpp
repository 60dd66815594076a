/*
 * Implements rptSession, which runs the relay handshake and then passes bytes through. start sends
 * the request on the lower transport; received gathers input until the answer head is complete,
 * take_answer splits it off, stores it and posts the signal, and the bytes after it go to the
 * sink. Output sent before the answer waits in early_output_ until flush_early_output sends it.
 * close is the single shutdown path, reached from failures, broken and direct calls.
 */
#include "rpt/session_handshake.h"

#include <string_view>
#include <utility>

#include "core/exception.h"
#include "core/library_lock.h"
#include "core/log.h"
#include "rpt/error_text.h"
#include "rpt/session_request.h"

namespace {

const mirn::log_category log_category{"rptSession"};
constexpr std::string_view head_end = "\r\n\r\n";

}  // namespace

rptSession::rptSession(mirn::object<rptTransportSink> sink, bool always_send_port)
    : always_send_port_(always_send_port), sink_(std::move(sink)) {}

void rptSession::start(int port, const std::string& session_id, const std::string& key,
                       mirn::object<rptTransport> lower) {
    try {
        mirn::library_guard guard;
        // start may succeed once: a repeat or a call after close throws, and the catch below then
        // closes the session.
        if (closed_ || lower_) MIRN_THROW_LOCATION("mirn::rptSession::start");
        lower_ = std::move(lower);
        lower_->send(mirn::session_request(port, session_id, key, always_send_port_));
        // If no answer is recorded yet this does nothing, and received flushes the waiting bytes
        // once the answer arrives.
        flush_early_output();
    } catch (...) {
        mirn::log(log_category, "start failed: " + mirn::current_error_text());
        close();
        throw;
    }
}

mirn::http_resp rptSession::wait_for_response(unsigned seconds) {
    {
        mirn::library_guard guard;
        if (answered_) return *response_;
        if (closed_) MIRN_THROW_LOCATION("mirn::rptSession::wait_for_response");
    }
    // The wait runs without the lock so received can take it to parse and post; close also posts,
    // which is why answered_ is checked again afterwards.
    response_signal_.wait_seconds(seconds);
    mirn::library_guard guard;
    if (!answered_) MIRN_THROW_LOCATION("mirn::rptSession::wait_for_response");
    return *response_;
}

std::string rptSession::response_text() const {
    mirn::library_guard guard;
    return response_text_;
}

void rptSession::send(const std::string& data) {
    mirn::library_guard guard;
    if (closed_) MIRN_THROW_LOCATION("mirn::rptSession::send");
    if (!answered_ || !lower_) {
        early_output_ += data;
        return;
    }
    lower_->send(data);
}

void rptSession::close() {
    mirn::object<rptTransport> lower;
    mirn::object<rptTransportSink> sink;
    {
        mirn::library_guard guard;
        // closed_ set under the lock makes close run once; the handles are swapped out so the
        // lower close and the sink's broken run after the lock is released, each guarded so one
        // failure does not skip the rest.
        if (closed_) return;
        closed_ = true;
        lower.swap(lower_);
        sink.swap(sink_);
        input_.clear();
        early_output_.clear();
    }
    try {
        response_signal_.post();
    } catch (...) {
    }
    try {
        if (lower) lower->close();
    } catch (...) {
    }
    try {
        if (sink) sink->broken();
    } catch (...) {
    }
}

void rptSession::set_sink(mirn::object<rptTransportSink> sink) {
    mirn::library_guard guard;
    if (sink == sink_) return;
    MIRN_THROW_LOCATION("mirn::rptSession::set_sink");
}

void rptSession::received(const std::string& data) {
    try {
        mirn::library_guard guard;
        if (closed_) return;
        if (answered_) {
            if (sink_) sink_->received(data);
            return;
        }
        input_ += data;
        // Bytes after the head reach the sink in this same call, before any later input, so their
        // order is kept.
        if (!mirn::http_resp::complete(input_)) return;
        const std::string rest = take_answer();
        if (!rest.empty() && sink_) sink_->received(rest);
        flush_early_output();
        return;
    } catch (...) {
        mirn::log(log_category, "receiving failed, closing: " + mirn::current_error_text());
    }
    // Only the catch reaches this line: every successful path returns inside the try.
    close();
}

void rptSession::broken() { close(); }

void rptSession::ready() {
    mirn::object<rptTransportSink> sink;
    {
        mirn::library_guard guard;
        sink = sink_;
    }
    if (sink) sink->ready();
}

std::string rptSession::take_answer() {
    // Runs only after complete accepted input_, so the terminator is taken to be present;
    // head_size includes its four bytes.
    const std::size_t head_size = input_.find(head_end) + head_end.size();
    response_.emplace(std::string_view(input_).substr(0, head_size));
    response_text_ = input_.substr(0, head_size);
    std::string rest = input_.substr(head_size);
    input_.clear();
    answered_ = true;
    response_signal_.post();
    return rest;
}

void rptSession::flush_early_output() {
    if (!answered_ || !lower_ || early_output_.empty()) return;
    // early_output_ is emptied before the send, so a failing send does not leave the bytes to be
    // sent again.
    const std::string waiting = std::exchange(early_output_, std::string());
    lower_->send(waiting);
}
