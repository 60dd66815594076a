/*
 * Plays the server end of the multiplexed control connection inside one process. received first
 * gathers the opening up to its blank line, checks the request line and sends the stored answer.
 * From then on the bytes go through a frame buffer, and each payload reaches the sink mapped to
 * its sub-channel. The transports that sub_channel hands out call back into the peer to send
 * frames, close or change their sink. close empties the shared state and tells every sink it took
 * broken.
 */
#include "rpt/mux_peer.h"

#include <optional>
#include <string_view>
#include <utility>

#include "core/format.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/log.h"
#include "rpt/error_text.h"
#include "rpt/mux_frame.h"

namespace {

constexpr const char* log_name = "SRMux peer";
constexpr const char* receive_function = "rptSRMux_peer::received";
constexpr std::string_view head_end = "\r\n\r\n";

// One sub-channel of the peer: what is sent goes out as frames of it.
class peer_sub_channel : public rptTransport {
public:
    peer_sub_channel(mirn::object<rptSRMux_peer> peer, std::uint16_t number)
        : peer_(std::move(peer)), number_(number) {}
    ~peer_sub_channel() override = default;

    // Each send is one frame of this sub-channel; send_frame throws once the peer's connection is
    // closed.
    void send(const std::string& data) override { peer_->send_frame(number_, data); }
    void close() override { peer_->close(); }
    void set_sink(mirn::object<rptTransportSink> sink) override {
        // Replaces the sink of this number in the peer's map.
        peer_->sub_channel(number_, std::move(sink));
    }

private:
    const mirn::object<rptSRMux_peer> peer_;
    const std::uint16_t number_;
};

}  // namespace

rptSRMux_peer::rptSRMux_peer(std::string answer) : answer_(std::move(answer)) {}

void rptSRMux_peer::start(mirn::object<rptTransport> transport) {
    mirn::library_guard guard;
    lower_ = std::move(transport);
}

mirn::object<rptTransport> rptSRMux_peer::sub_channel(int number,
                                                       mirn::object<rptTransportSink> sink) {
    if (number < 0 || number > 0xFFFF) {
        MIRN_THROW_LOCATION_BECAUSE("rptSRMux_peer::sub_channel",
                                    (mirn::format("sub-channel %1% outside 0-65535") % number)
                                        .str());
    }
    const auto sub_channel = static_cast<std::uint16_t>(number);
    mirn::library_guard guard;
    // A repeated number replaces the earlier sink, and earlier transports still send on that
    // number.
    sinks_[sub_channel] = std::move(sink);
    return mirn::object<rptTransport>(
        new peer_sub_channel(mirn::object<rptSRMux_peer>(this), sub_channel));
}

bool rptSRMux_peer::opened() const {
    mirn::library_guard guard;
    return opened_;
}

void rptSRMux_peer::send_frame(std::uint16_t sub_channel, const std::string& payload) {
    std::string frame;
    // Framed before the lock, so an oversized payload throws before locking.
    mirn::mux_frame::append(frame, sub_channel, payload, "rptSRMux_peer::send_frame");
    mirn::library_guard guard;
    if (!lower_) MIRN_THROW_LOCATION_BECAUSE("rptSRMux_peer::send_frame", "connection closed");
    lower_->send(frame);
}

void rptSRMux_peer::received(const std::string& data) {
    mirn::library_guard guard;
    // Bytes that arrive before start or after close are ignored.
    if (!lower_) return;
    try {
        if (opened_) {
            take_frames(data);
            return;
        }
        opening_input_ += data;
        if (!take_opening()) return;
        take_frames(std::exchange(opening_input_, {}));
    } catch (...) {
        mirn::log({log_name}, (mirn::format("closing the connection: %1%") %
                               mirn::current_error_text()).str());
        close();
    }
}

bool rptSRMux_peer::take_opening() {
    const std::size_t end = opening_input_.find(head_end);
    if (end == std::string::npos) {
        // Without the blank line the bytes keep collecting; more than 1024 of them fail.
        if (opening_input_.size() > max_opening_size) {
            MIRN_THROW_LOCATION_BECAUSE(receive_function, "opening without an end");
        }
        return false;
    }
    // The blank line was found, so a "\r\n" exists and the first line ends there.
    const std::string_view first_line(opening_input_.data(), opening_input_.find("\r\n"));
    if (first_line != opening_line) {
        MIRN_THROW_LOCATION_BECAUSE(receive_function, "not a multiplexer opening");
    }
    // For "QORMUX / HTTP/1.0\r\n\r\n", end is 17 and 21 bytes are erased; what follows is frame
    // data.
    opening_input_.erase(0, end + head_end.size());
    opened_ = true;
    // The answer is sent only once the opening checked out; a wrong line throws first, and the
    // connection closes.
    lower_->send(answer_);
    return true;
}

void rptSRMux_peer::take_frames(std::string_view data) {
    const auto deliver = [this](std::uint16_t sub_channel, const std::string& payload) {
        const auto sink = sinks_.find(sub_channel);
        // Unknown sub-channels and empty sinks are dropped without stopping delivery.
        if (sink == sinks_.end() || !sink->second) return true;  // dropped
        const mirn::object<rptTransportSink> target = sink->second;
        target->received(payload);
        // False ends the buffer's loop once a sink has closed the connection.
        return lower_.valid();  // the sink may have closed the connection
    };
    frames_.push(data, receive_function, deliver);
}

void rptSRMux_peer::close() {
    std::map<std::uint16_t, mirn::object<rptTransportSink>> sinks;  // released after the lock
    mirn::object<rptTransport> lower;
    mirn::library_guard guard;
    lower = std::move(lower_);
    // swap leaves sinks_ empty, so a later delivery finds no sink.
    sinks.swap(sinks_);
    opening_input_.clear();
    frames_.clear();
    // Without a connection, as before start or on a second close, the taken sinks are released
    // without a broken call.
    if (!lower) return;
    try {
        lower->close();
    } catch (...) {
        mirn::log({log_name}, "closing the connection failed: " + mirn::current_error_text());
    }
    // Sinks are told in ascending sub-channel order, and each failure is logged on its own.
    for (auto& [number, sink] : sinks) {
        if (!sink) continue;
        try {
            sink->broken();
        } catch (...) {
            mirn::log({log_name}, "a sub-channel failed on the break: " + mirn::current_error_text());
        }
    }
}

void rptSRMux_peer::broken() { close(); }
