/*
 * Implements the recording transport and sink. Each public method takes the object's own mutex.
 * The transport's deliver methods copy the current sink out under that mutex, then call it after
 * the mutex is released. The transport records sends and counts closes, and the sink records
 * chunks and counts events.
 */
#include "tests/rpt/recording_transport.h"

#include <stdexcept>
#include <utility>

#include "core/exception.h"

namespace transport_test {

void recording_transport::send(const std::string& data) {
    std::lock_guard guard(lock_);
    // Nothing is recorded when this throws. closed_ is never cleared here, so every send after
    // close throws.
    if (closed_ || fail_sends_) MIRN_THROW_LOCATION("recording_transport::send");
    sent_.push_back(data);
}

void recording_transport::close() {
    // Declared before the guard, so it is destroyed after the guard unlocks: the old sink is let
    // go without lock_ held.
    mirn::object<rptTransportSink> dropped;
    std::lock_guard guard(lock_);
    // Every call counts, repeated closes included.
    ++close_calls_;
    closed_ = true;
    dropped.swap(sink_);
}

void recording_transport::set_sink(mirn::object<rptTransportSink> sink) {
    std::lock_guard guard(lock_);
    sink_ = std::move(sink);
}

mirn::object<rptTransportSink> recording_transport::current_sink() const {
    std::lock_guard guard(lock_);
    return sink_;
}

void recording_transport::deliver(const std::string& data) {
    // The sink runs outside lock_, so a sink that calls back into this transport, for example
    // send, does not wait on a mutex still held here.
    if (auto sink = current_sink()) sink->received(data);
}

void recording_transport::deliver_broken() {
    if (auto sink = current_sink()) sink->broken();
}

void recording_transport::deliver_ready() {
    if (auto sink = current_sink()) sink->ready();
}

void recording_transport::fail_sends(bool fail) {
    std::lock_guard guard(lock_);
    fail_sends_ = fail;
}

std::vector<std::string> recording_transport::sent() const {
    std::lock_guard guard(lock_);
    return sent_;
}

bool recording_transport::closed() const {
    std::lock_guard guard(lock_);
    return closed_;
}

int recording_transport::close_calls() const {
    std::lock_guard guard(lock_);
    return close_calls_;
}

void recording_sink::received(const std::string& data) {
    std::lock_guard guard(lock_);
    // std::exchange clears the flag as it reads it, so only one call throws. That call's data is
    // not recorded, and the guard unlocks as the exception leaves.
    if (std::exchange(throw_on_receive_, false)) throw std::runtime_error("upper layer failed");
    chunks_.push_back(data);
    received_size_ += data.size();
}

std::size_t recording_sink::received_size() const {
    std::lock_guard guard(lock_);
    return received_size_;
}

void recording_sink::broken() {
    std::lock_guard guard(lock_);
    ++broken_calls_;
}

void recording_sink::ready() {
    std::lock_guard guard(lock_);
    ++ready_calls_;
}

std::vector<std::string> recording_sink::chunks() const {
    std::lock_guard guard(lock_);
    return chunks_;
}

int recording_sink::broken_calls() const {
    std::lock_guard guard(lock_);
    return broken_calls_;
}

int recording_sink::ready_calls() const {
    std::lock_guard guard(lock_);
    return ready_calls_;
}

}  // namespace transport_test
