/*
 * Runs the client end of the multiplexed control connection: it sends the opening, waits for the
 * server's HTTP-style answer, then splits the bytes that follow into frames and hands each payload
 * to the sink of its sub-channel. Sub-channel 0 carries the RPC link, whose packet layer writes
 * through an rptSRMux_packetizer; sub-channels 1 to 3 get packetizers too. answer_signal_ links
 * the receive path to wait_for_connection. break_connection tears everything down and is reached
 * from receive failures, from broken and from a packetizer's close.
 */
#include "rpt/mux.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "core/format.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/log.h"
#include "rpt/downloader.h"
#include "rpt/error_text.h"
#include "rpt/http_response_head.h"
#include "rpt/mux_frame.h"
#include "rpt/mux_packetizer.h"

namespace {

constexpr const char* log_name = "SRMux";
constexpr const char* receive_function = "mirn::rptSRMux::received";
constexpr const char* accepted_protocol = "QORMUX";

// `bytes` with control and non-ASCII bytes written as "\xNN", for one log line.
std::string printable(std::string_view bytes) {
    // Each byte becomes one or four characters; the reservation covers the all-printable case.
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escaped[5];
            // Five bytes hold the four characters and the terminating null; a carriage return
            // becomes "\x0D".
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

mirn::object<rptPacket> new_packet_layer(event_queue::mode delivery) {
    // In threaded mode the packet layer is built without an event queue; other modes get a queue
    // of that mode named "rptPacket".
    if (delivery == event_queue::mode::threaded) return mirn::object<rptPacket>(new rptPacket);
    return mirn::object<rptPacket>(
        new rptPacket(mirn::object<event_queue>(new event_queue(delivery, "rptPacket"))));
}

void log_failure(const char* what) {
    mirn::log({log_name}, (mirn::format("%1%: %2%") % what % mirn::current_error_text()).str());
}

}  // namespace

rptSRMux::rptSRMux(mirn::object<rpcWrapperSink> rpc_sink, event_queue::mode delivery)
    : packet_layer_(new_packet_layer(delivery)),
      rpc_(new rpcWrapper(packet_layer_, std::move(rpc_sink), delivery)) {
    // The packet layer and the RPC wrapper now hold each other; break_connection releases the pair
    // by moving both handles out.
    packet_layer_->set_sink(rpc_);
    // Frames on sub-channel 0 go to the packet layer.
    sinks_[0] = packet_layer_;
}

void rptSRMux::start(mirn::object<rptTransport> transport) {
    mirn::library_guard guard;
    if (started_) return;
    if (!transport) MIRN_THROW_LOCATION_BECAUSE("mirn::rptSRMux::start", "no transport");
    started_ = true;
    lower_ = std::move(transport);
    // The opening goes out before the packet layer gets its transport, so it precedes any frame
    // that attach sends.
    lower_->send(opening);
    packet_layer_->attach(mirn::object<rptTransport>(
        new rptSRMux_packetizer(mirn::object<rptSRMux>(this), 0, lower_)));
}

void rptSRMux::wait_for_connection(int timeout_seconds) {
    bool waited = false;
    {
        mirn::library_guard guard;
        // The flag is read under the lock but the wait runs without it, so the receive path can
        // take the lock and post.
        waited = answered_;
    }
    if (!waited && timeout_seconds > 0) {
        // take_answer and break_connection each post; the flags below tell which happened. With a
        // timeout of 0 or less there is no wait, and an unanswered connection throws at once.
        answer_signal_.wait_seconds(static_cast<std::uint64_t>(timeout_seconds));
    }
    mirn::library_guard guard;
    const char* function = "mirn::rptSRMux::wait_for_connection";
    if (!answered_) {
        MIRN_THROW_LOCATION_BECAUSE(function, broken_ ? "the connection broke before the answer"
                                                      : (mirn::format("no answer within %1% s") %
                                                         timeout_seconds).str());
    }
    if (!accepted_) MIRN_THROW_LOCATION_BECAUSE(function, "the server refused the protocol");
}

mirn::object<rptTransport> rptSRMux::open_sub_channel(int number,
                                                       mirn::object<rptTransportSink> sink) {
    mirn::library_guard guard;
    mirn::object<rptTransport> transport(
        new rptSRMux_packetizer(mirn::object<rptSRMux>(this), number, lower_));
    // From its two callers number is 1 or 2, inside sinks_.
    sinks_[static_cast<std::size_t>(number)] = std::move(sink);
    return transport;
}

mirn::object<rptTransport> rptSRMux::sub_channel_1(mirn::object<rptTransportSink> sink) {
    return open_sub_channel(1, std::move(sink));
}

mirn::object<rptTransport> rptSRMux::sub_channel_2(mirn::object<rptTransportSink> sink) {
    return open_sub_channel(2, std::move(sink));
}

mirn::object<SRDownloader> rptSRMux::download(mirn::object<SRDownloaderSink> sink) {
    mirn::library_guard guard;
    mirn::object<rptTransport> transport(
        new rptSRMux_packetizer(mirn::object<rptSRMux>(this), 3, lower_));
    mirn::object<SRDownloader> downloader(new SRDownloader(transport, std::move(sink)));
    sinks_[3] = downloader;
    return downloader;
}

mirn::object<rpcWrapper> rptSRMux::rpc() const {
    mirn::library_guard guard;
    return rpc_;
}

mirn::object<rptPacket> rptSRMux::packet_layer() const {
    mirn::library_guard guard;
    return packet_layer_;
}

bool rptSRMux::answered() const {
    mirn::library_guard guard;
    return answered_;
}

bool rptSRMux::accepted() const {
    mirn::library_guard guard;
    return accepted_;
}

void rptSRMux::received(const std::string& data) {
    mirn::library_guard guard;
    // Bytes that arrive after a break, or before start, are ignored.
    if (broken_ || !lower_) return;
    try {
        if (answered_) {
            take_frames(data);
            return;
        }
        answer_input_ += data;
        // Until the head is complete, everything is kept in answer_input_.
        if (!take_answer()) return;
        // The bytes after the head are the first frames; std::exchange leaves answer_input_ empty.
        take_frames(std::exchange(answer_input_, {}));
    } catch (...) {
        log_failure("breaking the connection");
        break_connection();
    }
}

bool rptSRMux::take_answer() {
    if (!mirn::http_resp::complete(answer_input_)) return false;
    const mirn::http_resp response(answer_input_);
    // The head is the received bytes minus the rest that follows it.
    const std::string_view head(answer_input_.data(),
                                answer_input_.size() - response.rest().size());
    mirn::log({log_name},
              (mirn::format("received response: [%1%]") % printable(head)).str());
    answered_ = true;
    // Acceptance needs a 2xx status and a Protocol header equal to "QORMUX"; a 200 answer without
    // that header is answered but refused.
    accepted_ = response.status_class() == 2 && response.header("Protocol") == accepted_protocol;
    mirn::log({log_name}, (mirn::format("response is %1%") % (accepted_ ? "OK" : "FAILURE")).str());
    answer_input_ = response.rest();
    answer_signal_.post();
    return true;
}

void rptSRMux::take_frames(std::string_view data) {
    const auto deliver = [this](std::uint16_t sub_channel, const std::string& payload) {
        // Frames on sub-channels 4 and above are dropped, and delivery goes on.
        if (sub_channel >= sub_channel_count) return true;  // dropped
        // A local copy of the handle, so the call does not go through sinks_, which
        // break_connection empties if a sink breaks the multiplexer.
        const mirn::object<rptTransportSink> sink = sinks_[sub_channel];
        if (sink) sink->received(payload);
        // False stops the buffer's loop; break_connection has cleared its state already.
        return !broken_;  // a sink may have broken the multiplexer
    };
    frames_.push(data, receive_function, deliver);
}

void rptSRMux::break_connection() {
    // Released after the lock has been left.
    std::array<mirn::object<rptTransportSink>, sub_channel_count> sinks;
    mirn::object<rptTransport> lower;
    mirn::object<rptPacket> packet_layer;
    mirn::object<rpcWrapper> rpc;
    mirn::library_guard guard;
    // A second break returns at once, so each user hears broken only once.
    if (broken_) return;
    broken_ = true;
    answer_input_.clear();
    frames_.clear();
    lower = std::move(lower_);
    if (lower) {
        try {
            // The connection is closed before the sub-channel sinks hear of it; a failure is
            // logged and the break goes on.
            lower->close();
        } catch (...) {
            log_failure("closing the connection failed");
        }
    }
    for (std::size_t i = 0; i < sub_channel_count; ++i) {
        sinks[i] = std::move(sinks_[i]);
        if (!sinks[i]) continue;
        try {
            sinks[i]->broken();
        } catch (...) {
            log_failure("a sub-channel failed on the break");
        }
    }
    // Moving these two out ends the mutual hold set up in the constructor.
    packet_layer = std::move(packet_layer_);
    rpc = std::move(rpc_);
    try {
        // Wakes a wait_for_connection caller, which then reports the break unless the answer had
        // come.
        answer_signal_.post();
    } catch (...) {
        // The waiter is woken already.
    }
}

void rptSRMux::broken() {
    mirn::log({log_name}, "connection broken");
    break_connection();
}

void rptSRMux::ready() {
    mirn::library_guard guard;
    // ready is forwarded to every sink that is set, with the lock held.
    for (const auto& sink : sinks_) {
        if (sink) sink->ready();
    }
}
