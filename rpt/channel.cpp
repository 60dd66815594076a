/*
 * Frames and unframes the traffic of one transport for the safe channel. Outgoing bytes go through
 * write, which passes them to the lower transport or holds them in early_output_ until attach
 * supplies one. Incoming bytes first fix the mode from the first four bytes: the greeting switches
 * to passing bytes through, anything else to framed reading, where complete frames go to the sink
 * and an unfinished frame at the end is held in input_. Any exception while receiving is logged
 * and closes the channel, which drops the lower transport and the sink and tells the sink broken.
 */
#include "rpt/channel.h"

#include <algorithm>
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

// The payload length the frame header at the front of `input` announces; one
// above the limit is damage and throws.
std::size_t frame_length(std::string_view input) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < mirn::frame_header_size; ++i) {
        // The header is read big-endian; header bytes 00 00 01 00 give a length of 256.
        length = (length << 8) | static_cast<unsigned char>(input[i]);
    }
    // The length is checked before any payload is awaited, so a damaged header cannot make the
    // channel hold bytes for a frame larger than the limit.
    if (length > rpt::max_frame_payload) MIRN_THROW_NAMED(frame_too_big_e, "rptChannel::received");
    return length;
}

}  // namespace

std::optional<rptFrame> rptFrameReader::next() {
    const std::string_view rest = input_.substr(used_);
    if (rest.size() < mirn::frame_header_size) return std::nullopt;
    const std::size_t length = frame_length(rest);
    // For a partial frame used_ stays where it was, so the caller keeps the bytes from used()
    // onward.
    if (rest.size() - mirn::frame_header_size < length) return std::nullopt;
    mirn::packet_reader payload(rest.substr(mirn::frame_header_size, length));
    // append_frame pushes the channel number last, after the packet; popping it here leaves the
    // packet as the first unread() bytes of the payload.
    const std::int32_t channel = payload.pop<std::int32_t>();
    // used_ advances only after the number was read, so a frame whose number cannot be read throws
    // without being counted.
    used_ += mirn::frame_header_size + length;
    return rptFrame{channel, rest.substr(mirn::frame_header_size, payload.unread())};
}

rptChannel::rptChannel(mirn::object<rptChannelSink> sink)
    : sink_(std::move(sink)), frame_sink_(dynamic_cast<rptFrameSink*>(sink_.raw())) {}

rptChannel::~rptChannel() = default;

void rptChannel::attach(mirn::object<rptTransport> lower) {
    mirn::library_guard guard;
    if (closed_) MIRN_THROW_LOCATION("rptChannel::attach");
    lower_ = std::move(lower);
    if (!early_output_.empty()) {
        std::string early = std::move(early_output_);
        early_output_.clear();
        // Everything sent before attach goes down in one send, ahead of any later sends.
        lower_->send(early);
    }
}

void rptChannel::append_frame(std::string& out, int channel, std::string_view payload,
                              std::string_view trailer) {
    mirn::packet number;
    mirn::push(number, static_cast<std::int32_t>(channel));
    // The announced length covers payload, trailer and number together, so the reader's pop finds
    // the number at the frame's end.
    const auto header = mirn::frame_header(payload.size() + trailer.size() + number.size());
    out.append(header.data(), header.size());
    out.append(payload);
    out.append(trailer);
    out.append(number);
}

void rptChannel::send(int channel, std::string_view bytes) {
    std::string frame;
    frame.reserve(mirn::frame_header_size + bytes.size() + 8);
    append_frame(frame, channel, bytes);
    write(frame, "rptChannel::send");
}

void rptChannel::send_frames(const std::string& frames) { write(frames, "rptChannel::send"); }

void rptChannel::send_raw(std::string_view bytes) {
    write(std::string(bytes), "rptChannel::send_raw");
}

void rptChannel::write(const std::string& bytes, const char* function) {
    mirn::library_guard guard;
    if (closed_) MIRN_THROW_LOCATION(function);
    if (lower_) {
        // A local reference keeps the transport alive through send even if lower_ is cleared
        // meanwhile.
        mirn::object<rptTransport> lower = lower_;
        lower->send(bytes);
    } else {
        // Bytes sent before attach keep their order here and go down in one piece at attach.
        early_output_ += bytes;
    }
}

void rptChannel::close() {
    mirn::object<rptTransport> lower;
    mirn::object<rptChannelSink> sink;
    {
        mirn::library_guard guard;
        // State is cleared under the lock, and lower close and sink broken are called outside it,
        // each failure swallowed so one cannot stop the other; a second close finds both empty and
        // calls nothing.
        closed_ = true;
        lower = std::move(lower_);
        sink = std::move(sink_);
        frame_sink_ = nullptr;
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
    // After close, or with no sink, received bytes are dropped.
    if (closed_ || !sink_) return;
    try {
        if (mode_ == mode_raw) {
            mirn::object<rptChannelSink> sink = sink_;
            sink->received(data);
            return;
        }
        if (mode_ == mode_undecided) {
            input_ += data;
            // Fewer than four bytes cannot decide the mode yet, so they wait in input_.
            if (input_.size() < rfb_greeting.size()) return;
            if (std::string_view(input_).substr(0, rfb_greeting.size()) == rfb_greeting) {
                mode_ = mode_raw;
                // The greeting and all bytes after it are passed on unchanged, now and for every
                // later call.
                std::string raw = std::move(input_);
                input_.clear();
                mirn::object<rptChannelSink> sink = sink_;
                sink->received(raw);
                return;
            }
            // Any other start commits to framed reading for good; the buffered bytes are framed
            // from their first byte.
            mode_ = mode_framed;
            const std::size_t used = deliver_frames(input_);
            // If delivery closed the channel, close already cleared input_, so it is left alone.
            if (!closed_) input_.erase(0, used);
            return;
        }
        // Frames are read from the arriving bytes in place: only the frame
        // left unfinished by the previous bytes is completed in the input,
        // and only an unfinished frame at their end is kept.
        std::string_view rest = complete_held_frame(data);
        if (closed_ || rest.empty()) return;
        const std::size_t used = deliver_frames(rest);
        if (!closed_) input_.assign(rest.substr(used));
    } catch (const std::exception& e) {
        mirn::log(rpt::receive_log,
                  (mirn::format("closing transport %1%: %2%") % rpt::object_id(this) % e.what()).str());
        // A frame_too_big_e, an unreadable channel number or a throwing sink all end here and
        // close the channel.
        close();
    }
}

std::string_view rptChannel::complete_held_frame(std::string_view data) {
    while (!input_.empty() && !data.empty()) {
        if (input_.size() < mirn::frame_header_size) {
            // With 1 header byte held and a 4-byte header, up to 3 more bytes are taken before the
            // length can be read.
            const std::size_t taken = std::min(mirn::frame_header_size - input_.size(), data.size());
            input_.append(data.substr(0, taken));
            data.remove_prefix(taken);
            continue;
        }
        const std::size_t length = frame_length(input_);
        const std::size_t wanted = mirn::frame_header_size + length;
        // For a 100-byte payload with a 4-byte header and 30 bytes held, wanted is 104 and up to
        // 74 bytes are taken.
        const std::size_t taken = std::min(wanted - input_.size(), data.size());
        input_.append(data.substr(0, taken));
        data.remove_prefix(taken);
        if (input_.size() < wanted) break;
        deliver_frames(input_);
        if (closed_) return {};
        // Clearing input_ ends the loop, so at most one held frame is completed and the rest of
        // data is framed in place by the caller.
        input_.clear();
    }
    return data;
}

std::size_t rptChannel::deliver_frames(std::string_view input) {
    if (frame_sink_) return deliver_in_place(input);
    rptFrameReader frames(input);
    std::string packet;
    while (!closed_ && sink_) {
        const std::optional<rptFrame> frame = frames.next();
        if (!frame) break;
        // Each packet is copied into one reused string so channel_received gets a std::string;
        // delivery stops once the channel closes or the sink is gone.
        packet.assign(frame->packet);
        mirn::object<rptChannelSink> sink = sink_;
        sink->channel_received(frame->channel, packet);
    }
    return frames.used();
}

std::size_t rptChannel::deliver_in_place(std::string_view input) {
    rptFrameReader frames(input);
    const mirn::object<rptChannelSink> sink = sink_;  // alive through the call
    frame_sink_->frames_received(frames);
    // Frames the sink left unread are read here, so they are still checked and counted in used;
    // reading stops if the sink closed the channel.
    while (!closed_ && frames.next()) {
    }
    return frames.used();
}

void rptChannel::broken() { close(); }

void rptChannel::ready() {
    mirn::object<rptChannelSink> sink;
    {
        mirn::library_guard guard;
        // The sink is taken under the lock and ready is called outside it.
        sink = sink_;
    }
    if (sink) sink->ready();
}
