#include "rpt/channel.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "core/format.h"
#include "core/library_lock.h"
#include "core/log.h"
#include "core/packet.h"
#include "core/packet_frame.h"
#include "rpt/safe_channel_limits.h"
#include "rpt/safe_channel_log.h"

namespace {

constexpr std::string_view rfb_greeting = "RFB ";

std::size_t frame_length(const std::string& input, std::size_t at) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < mirn::frame_header_size; ++i) {
        length = (length << 8) | static_cast<unsigned char>(input[at + i]);
    }
    return length;
}

}  // namespace

rptChannel::rptChannel(mirn::object<rptChannelSink> sink) : sink_(std::move(sink)) {}

rptChannel::~rptChannel() = default;

void rptChannel::attach(mirn::object<rptTransport> lower) {
    mirn::library_guard guard;
    if (closed_) MIRN_THROW_LOCATION("rptChannel::attach");
    lower_ = std::move(lower);
    if (!early_output_.empty()) {
        std::string early = std::move(early_output_);
        early_output_.clear();
        lower_->send(early);
    }
}

void rptChannel::send(int channel, std::string_view bytes) {
    mirn::packet number;
    mirn::push(number, static_cast<std::int32_t>(channel));
    const auto header = mirn::frame_header(bytes.size() + number.size());
    std::string frame;
    frame.reserve(header.size() + bytes.size() + number.size());
    frame.append(header.data(), header.size());
    frame.append(bytes);
    frame.append(number);
    write(std::move(frame), "rptChannel::send");
}

void rptChannel::send_raw(std::string_view bytes) {
    write(std::string(bytes), "rptChannel::send_raw");
}

void rptChannel::write(std::string bytes, const char* function) {
    mirn::library_guard guard;
    if (closed_) MIRN_THROW_LOCATION(function);
    if (lower_) {
        mirn::object<rptTransport> lower = lower_;
        lower->send(bytes);
    } else {
        early_output_ += bytes;
    }
}

void rptChannel::close() {
    mirn::object<rptTransport> lower;
    mirn::object<rptChannelSink> sink;
    {
        mirn::library_guard guard;
        closed_ = true;
        lower = std::move(lower_);
        sink = std::move(sink_);
        input_.clear();
        early_output_.clear();
    }
    if (lower) {
        try {
            lower->close();
        } catch (...) {
        }
    }
    if (sink) {
        try {
            sink->broken();
        } catch (...) {
        }
    }
}

bool rptChannel::closed() const {
    mirn::library_guard guard;
    return closed_;
}

int rptChannel::mode() const {
    mirn::library_guard guard;
    return mode_;
}

void rptChannel::received(const std::string& data) {
    mirn::library_guard guard;
    if (closed_ || !sink_) return;
    try {
        if (mode_ == mode_raw) {
            mirn::object<rptChannelSink> sink = sink_;
            sink->received(data);
            return;
        }
        input_ += data;
        if (mode_ == mode_undecided && input_.size() >= rfb_greeting.size()) {
            if (std::string_view(input_).substr(0, rfb_greeting.size()) == rfb_greeting) {
                mode_ = mode_raw;
                std::string raw = std::move(input_);
                input_.clear();
                mirn::object<rptChannelSink> sink = sink_;
                sink->received(raw);
                return;
            }
            mode_ = mode_framed;
        }
        if (mode_ == mode_framed) deliver_frames();
    } catch (const std::exception& e) {
        mirn::log(rpt::receive_log,
                  (mirn::format("closing transport %1%: %2%") % rpt::object_id(this) % e.what()).str());
        close();
    }
}

void rptChannel::deliver_frames() {
    std::size_t at = 0;
    while (!closed_ && sink_ && input_.size() - at >= mirn::frame_header_size) {
        const std::size_t length = frame_length(input_, at);
        if (length > rpt::max_frame_payload) MIRN_THROW_NAMED(frame_too_big_e, "rptChannel::received");
        if (input_.size() - at - mirn::frame_header_size < length) break;
        std::string payload = input_.substr(at + mirn::frame_header_size, length);
        at += mirn::frame_header_size + length;
        const std::int32_t channel = mirn::pop<std::int32_t>(payload);
        mirn::object<rptChannelSink> sink = sink_;
        sink->channel_received(channel, payload);
    }
    if (!closed_) input_.erase(0, at);
}

void rptChannel::broken() { close(); }

void rptChannel::ready() {
    mirn::object<rptChannelSink> sink;
    {
        mirn::library_guard guard;
        sink = sink_;
    }
    if (sink) sink->ready();
}
