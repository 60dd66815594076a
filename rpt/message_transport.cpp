/*
 * Carries named messages as packets over an rptTransport, in framed mode cutting length frames out
 * of the byte stream. Sending builds the packet with build and either writes it to the lower
 * transport or frames it, holding frames in early_output_ until attach supplies a transport.
 * Receiving runs received, then take_frames in framed mode, then dispatch, which pops the head and
 * calls the sink. close takes the handles out under the library lock and makes its calls after
 * leaving it.
 */
#include "rpt/message_transport.h"

#include <cstdint>
#include <utility>

#include "core/format.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/log.h"
#include "core/packet_frame.h"
#include "rpt/error_text.h"

namespace {

constexpr const char* log_name = "rptMsg";

// The payload length announced by the frame header at the front of `input`.
std::size_t announced_length(const std::string& input) {
    // Folds the header bytes big-endian; the caller makes sure input holds a whole header. With a
    // 4-byte header, 00 00 01 02 gives 258.
    std::size_t length = 0;
    for (std::size_t i = 0; i < mirn::frame_header_size; ++i) {
        length = (length << 8) | static_cast<std::uint8_t>(input[i]);
    }
    return length;
}

}  // namespace

rptMsg::rptMsg(mirn::object<rptMsgSink> sink, bool framed)
    : framed_(framed), sink_(std::move(sink)) {}

mirn::packet rptMsg::build(const std::string& name, mirn::packet payload) {
    mirn::push(payload, name);
    mirn::push(payload, std::int32_t{0});
    return payload;
}

void rptMsg::attach(mirn::object<rptTransport> lower) {
    mirn::library_guard guard;
    lower_ = std::move(lower);
    // exchange empties the early output even when lower is empty, so frames queued before an empty
    // attach are dropped, not kept.
    const std::string early = std::exchange(early_output_, {});
    if (!early.empty() && lower_) lower_->send(early);
}

void rptMsg::send(const std::string& name, mirn::packet payload) {
    // The packet is built before the lock is taken.
    const mirn::packet message = build(name, std::move(payload));
    mirn::library_guard guard;
    if (!framed_) {
        if (!lower_) MIRN_THROW_LOCATION_BECAUSE("mirn::rptMsg::send", "no transport attached");
        lower_->send(message);
        return;
    }
    std::string frame = mirn::packetize(message);
    if (lower_) {
        lower_->send(frame);
    } else {
        // Frames queue in send order and leave as one send on attach.
        early_output_ += frame;
    }
}

void rptMsg::close() {
    mirn::object<rptTransport> lower;
    mirn::object<rptMsgSink> sink;
    {
        mirn::library_guard guard;
        // The handles are moved out under the lock and used after it is left; a second close finds
        // both empty and calls nothing.
        lower = std::move(lower_);
        sink = std::move(sink_);
        input_.clear();
    }
    try {
        if (lower) lower->close();
    } catch (...) {
        // The lower transport is gone either way.
    }
    try {
        if (sink) sink->broken();
    } catch (...) {
        // Nothing further can be reported to a sink that failed its own break.
    }
}

void rptMsg::received(const std::string& data) {
    try {
        mirn::library_guard guard;
        if (!framed_) {
            // Raw mode: the whole chunk is one message.
            dispatch(data);
            return;
        }
        input_ += data;
        take_frames();
    } catch (...) {
        mirn::log({log_name}, (mirn::format("closing the connection: %1%") %
                               mirn::current_error_text()).str());
        close();
    }
}

void rptMsg::take_frames() {
    while (input_.size() >= mirn::frame_header_size) {
        // The length is checked as soon as a header is present, so an oversized announcement fails
        // before its bytes are awaited.
        if (announced_length(input_) > max_message_size) {
            MIRN_THROW_LOCATION_BECAUSE("mirn::rptMsg::received",
                                        (mirn::format("message above the limit of %1% bytes") %
                                         max_message_size).str());
        }
        std::optional<std::string> message = mirn::try_depacketize(input_);
        if (!message) return;  // the rest of the frame has not arrived yet
        dispatch(std::move(*message));
    }
}

void rptMsg::dispatch(mirn::packet message) {
    std::string name;
    try {
        // The int that build pushed last is popped first, then the name.
        mirn::pop<std::int32_t>(message);
        name = mirn::pop<std::string>(message);
    } catch (const mirn::packet_parse_e&) {
        // A damaged head leaves the name as far as it was read.
    } catch (const mirn::packet_number_too_big_e&) {
    }
    const mirn::object<rptMsgSink> sink = sink_;
    // The sink gets what remains of the packet after the head.
    if (sink) sink->message(mirn::object<rptMsg>(this), name, message);
}

void rptMsg::broken() { close(); }

void rptMsg::ready() {
    // The sink handle is copied under the lock and called outside it.
    mirn::object<rptMsgSink> sink;
    {
        mirn::library_guard guard;
        sink = sink_;
    }
    if (sink) sink->ready();
}
