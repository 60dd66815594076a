#include "rpt/rpt_socket.h"

#include <cstddef>

#include "core/exception.h"
#include "core/library_lock.h"
#include "rpt/network.h"

namespace {
constexpr std::size_t receive_chunk = 16384;
// Reads taken per readiness report before the poller serves other sockets.
constexpr int max_reads_per_event = 8;
constexpr int mode_idle = 0;
constexpr int mode_output_pending = 3;
}  // namespace

rptSocket::rptSocket() : rptSocket(mirn::socket_poller()) {}

rptSocket::rptSocket(rptModule& poller) : poller_(poller) {}

void rptSocket::start(mirn::object<rptTransportSink> sink, mirn::object<mirn::socket> socket) {
    mirn::library_guard guard;
    if (socket_) {
        throw mirn::exception("mirn::rptSocket::start", 20003, nullptr,
                              {"a socket is attached already"});
    }
    socket->set_nonblocking(true);
    // The poller cannot call before the lock is left, and then finds both set.
    poller_.add(socket->handle(), mirn::object<rptModuleSink>(this), mode_idle);
    sink_ = std::move(sink);
    socket_ = std::move(socket);
}

void rptSocket::send(const std::string& data) {
    mirn::library_guard guard;
    if (!socket_) MIRN_THROW_LOCATION("mirn::rptSocket::send");
    after_write(socket_->send(data));
}

void rptSocket::after_write(bool all_written) {
    if (!all_written) {
        poller_.change(socket_->handle(), mode_output_pending);
        return;
    }
    poller_.change(socket_->handle(), mode_idle);
    const mirn::object<rptTransportSink> sink = sink_;
    if (sink) sink->ready();
}

void rptSocket::event(int /*socket_handle*/) {
    mirn::library_guard guard;
    const mirn::object<mirn::socket> socket = socket_;
    if (!socket) return;  // closed since the poller found it ready
    try {
        after_write(socket->send({}));
        if (socket_ != socket) return;  // the sink closed the transport
        // The sink reads the reused buffer itself: only the poller's calls of
        // event touch it, and the poller keeps this object alive through them.
        // Several reads per readiness report save poller passes under bulk
        // traffic; each delivery still carries at most one read.
        for (int reads = 0; reads < max_reads_per_event; ++reads) {
            if (!socket->receive(receive_buffer_, receive_chunk)) return;
            if (receive_buffer_.empty()) break;  // the peer closed the connection
            const bool drained = receive_buffer_.size() < receive_chunk;
            const mirn::object<rptTransportSink> sink = sink_;
            if (sink) sink->received(receive_buffer_);
            if (drained || socket_ != socket) return;
        }
        if (!receive_buffer_.empty()) return;  // the poller reports the rest
        // An empty read: the peer closed the connection.
    } catch (...) {
        // A failed socket call or a sink that threw: the transport is broken.
    }
    fail();
}

void rptSocket::fail() {
    const mirn::object<rptTransportSink> sink = sink_;
    close();
    if (sink) sink->broken();
}

void rptSocket::close() {
    // Released after the lock has been left; the socket closes only after it
    // has left the poller.
    mirn::object<rptTransportSink> old_sink;
    mirn::object<mirn::socket> old_socket;
    mirn::library_guard guard;
    old_sink = std::move(sink_);
    if (socket_) {
        old_socket = std::move(socket_);
        poller_.remove(old_socket->handle());
    }
}

void rptSocket::set_sink(mirn::object<rptTransportSink> sink) {
    mirn::library_guard guard;
    sink_.swap(sink);  // the old sink is released after the lock has been left
}
