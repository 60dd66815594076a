/*
 * Implements rptPacket by passing bytes from the lower transport through packet_lines and handing
 * each payload to the sink as a task on delivery_, off the lower transport's thread. State changes
 * happen under mirn::library_guard. close moves lower_ and sink_ out first, so it calls into them
 * only after the lock has been left. Any failure on the receive path, such as damaged framing or a
 * sink that throws, ends in fail, which logs and closes.
 */
#include "rpt/packet_transport.h"

#include <utility>

#include "core/exception.h"
#include "core/format.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/log.h"
#include "rpt/error_text.h"
#include "rpt/packet_lines.h"

namespace {

constexpr const char* log_name = "rptPacket";
constexpr const char* receive_function = "mirn::rptPacket::received";

}  // namespace

rptPacket::rptPacket()
    : rptPacket(mirn::object<event_queue>(new event_queue(event_queue::mode::threaded, log_name))) {}

rptPacket::rptPacket(mirn::object<event_queue> delivery) : delivery_(std::move(delivery)) {
    if (!delivery_) MIRN_THROW_LOCATION_BECAUSE("mirn::rptPacket::rptPacket", "no event queue");
}

std::string rptPacket::frame(std::string_view payload) {
    return mirn::packet_lines::frame(payload);
}

void rptPacket::send(const std::string& data) {
    // Framed before the lock is taken, so the copy is not made while it is held.
    const std::string framed = frame(data);
    mirn::library_guard guard;
    if (closed_) MIRN_THROW_LOCATION_BECAUSE("mirn::rptPacket::send", "the transport is closed");
    if (lower_) {
        lower_->send(framed);
    } else {
        early_output_ += framed;
    }
}

void rptPacket::attach(mirn::object<rptTransport> lower) {
    mirn::library_guard guard;
    if (closed_) MIRN_THROW_LOCATION_BECAUSE("mirn::rptPacket::attach", "the transport is closed");
    lower_ = std::move(lower);
    const std::string early = std::exchange(early_output_, {});
    if (!early.empty() && lower_) lower_->send(early);
}

void rptPacket::set_sink(mirn::object<rptTransportSink> sink) {
    mirn::library_guard guard;
    sink_.swap(sink);  // the former sink is released after the lock has been left
}

void rptPacket::close() {
    mirn::object<rptTransport> lower;
    mirn::object<rptTransportSink> sink;
    {
        mirn::library_guard guard;
        // Makes close idempotent, so a second call from broken or fail does not report broken
        // twice.
        if (closed_) return;
        closed_ = true;
        lower = std::move(lower_);
        sink = std::move(sink_);
        // Cleared so that a later received or send finds nothing left over; both check closed_ as
        // well.
        input_.clear();
        early_output_.clear();
    }
    if (lower) {
        try {
            lower->close();
        } catch (...) {
            mirn::log({log_name}, (mirn::format("closing the lower transport failed: %1%") %
                                   mirn::current_error_text()).str());
        }
    }
    if (sink) {
        event_queue::push(delivery_, [sink] { sink->broken(); });
    }
}

void rptPacket::received(const std::string& data) {
    try {
        // Declared inside the try, so the lock is released before the catch calls fail, which
        // takes it again in close.
        mirn::library_guard guard;
        if (closed_) return;
        input_ += data;
        frame_input();
    } catch (...) {
        fail(mirn::current_error_text());
    }
}

void rptPacket::broken() { close(); }

void rptPacket::frame_input() {
    const std::size_t used = mirn::packet_lines::take_packets(
        input_, receive_function, [this](std::string_view payload) { deliver(std::string(payload)); });
    // Only the consumed bytes are erased; a partial frame stays for the next received. When
    // take_packets throws, close clears input_ anyway.
    input_.erase(0, used);
}

void rptPacket::deliver(std::string payload) {
    // A payload that arrives while no sink is set is discarded, not kept for a later set_sink.
    if (!sink_) return;  // nobody listens: dropped
    // The byte count passed to push below is what this limit counts against: with 60 MiB still
    // waiting, a 5 MiB packet passes 64 MiB and closes the transport.
    if (delivery_->queued_bytes() + payload.size() > max_queued_bytes) {
        MIRN_THROW_LOCATION_BECAUSE(receive_function,
                                    (mirn::format("more than %1% bytes wait for a slow sink") %
                                     max_queued_bytes).str());
    }
    const std::size_t bytes = payload.size();
    // Copied now, so packets already queued still go to this sink after a later set_sink.
    mirn::object<rptTransportSink> sink = sink_;
    mirn::object<rptPacket> self(this);
    event_queue::push(
        delivery_,
        [self, sink, payload = std::move(payload)] {
            try {
                sink->received(payload);
            } catch (...) {
                // Closing from the task queues broken behind the deliveries still waiting.
                self->fail("the sink failed: " + mirn::current_error_text());
            }
        },
        bytes);
}

void rptPacket::fail(const std::string& reason) {
    mirn::log({log_name}, (mirn::format("closing the connection: %1%") % reason).str());
    close();
}
