/*
 * Turns one connection's raw bytes into events, in order. push feeds the HTTP-style opening parser
 * until its head is whole, and from then on parses frames only. Each frame header is collected
 * across pushes, then its payload is handed on in pieces, routed by sub-channel. Each per-channel
 * buffer keeps only the unfinished message and is checked against its size limit after every
 * piece.
 */
#include "relay/relay_input.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/exception.h"
#include "core/location_error.h"
#include "core/packet_frame.h"
#include "rpt/packet_lines.h"

namespace relay {
namespace {

constexpr const char* function = "relay::relay_input::push";
constexpr std::string_view opening_method = "QORMUX";

void check_size(const std::string& input, std::size_t limit, const char* what) {
    if (input.size() > limit) {
        MIRN_THROW_LOCATION_BECAUSE(function, std::string(what) + " above the size limit");
    }
}

}  // namespace

void relay_input::push(std::string_view data) {
    if (opened_) {
        take_frames(data);
    } else {
        take_opening(data);
    }
}

void relay_input::take_opening(std::string_view data) {
    std::string rest;
    bool complete = false;
    try {
        // The parser puts the bytes past the opening's empty line into `rest`; they are the start
        // of the first frames.
        complete = opening_.push(data, rest);
    } catch (const xstd::exception& e) {
        MIRN_THROW_LOCATION_BECAUSE(function, "opening: " + e.message);
    }
    if (!complete) {
        return;
    }
    // Checked only once the head is whole; any other method or path ends the connection with an
    // exception.
    if (!opening_.is_request() || opening_.method() != opening_method || opening_.uri() != "/") {
        MIRN_THROW_LOCATION_BECAUSE(function, "the opening is not \"QORMUX / HTTP/1.0\" but \"" +
                                                  opening_.method() + " " + opening_.uri() + "\"");
    }
    opened_ = true;
    events_.opened(opening_);
    // Without this, frames that came in the same read as the opening would be lost.
    if (!rest.empty()) take_frames(rest);
}

void relay_input::take_frames(std::string_view data) {
    while (!data.empty()) {
        if (!in_frame_) {
            if (!take_header(data)) return;
            // A zero-length frame still goes through take_payload, so it ends the frame and, on
            // sub-channel 3, delivers an empty download message.
            if (payload_left_ == 0) take_payload({});
            continue;
        }
        // The payload is taken in pieces: with 100 bytes left and 30 received, 30 go out now and
        // 70 are still owed.
        const std::size_t size = std::min(payload_left_, data.size());
        payload_left_ -= size;
        take_payload(data.substr(0, size));
        data.remove_prefix(size);
    }
}

bool relay_input::take_header(std::string_view& data) {
    const std::size_t size = std::min(mirn::mux_frame::header_size - header_.size(), data.size());
    header_.append(data.substr(0, size));
    data.remove_prefix(size);
    if (header_.size() < mirn::mux_frame::header_size) return false;
    const auto byte = [this](int i) { return std::uint32_t(std::uint8_t(header_[i])); };
    // The first two header bytes are the sub-channel, high byte first: 0x00 0x03 gives 3.
    sub_channel_ = static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
    payload_left_ = mirn::mux_frame::payload_length(header_, function);
    header_.clear();
    in_frame_ = true;
    return true;
}

void relay_input::take_payload(std::string_view piece) {
    // The caller has already subtracted this piece, so this is true only on the frame's last
    // piece.
    const bool frame_done = payload_left_ == 0;
    if (frame_done) in_frame_ = false;
    switch (sub_channel_) {
        case 0: take_rpc_bytes(piece); break;
        case 1:
            if (!piece.empty()) events_.stream_bytes(piece);
            break;
        case 2: take_named_bytes(piece); break;
        case 3:
            // One download message per frame.
            download_input_.append(piece);
            check_size(download_input_, max_partial_download, "partial download message");
            if (frame_done) events_.download_message(std::exchange(download_input_, {}));
            break;
        default: break;
    }
}

void relay_input::take_rpc_bytes(std::string_view payload) {
    // take_packets reports how many leading bytes formed whole packets; only the unfinished tail
    // stays, and that tail is what the limit bounds.
    rpc_input_.append(payload);
    const std::size_t used = mirn::packet_lines::take_packets(
        rpc_input_, function, [this](std::string_view message) { events_.rpc_message(message); });
    rpc_input_.erase(0, used);
    check_size(rpc_input_, max_partial_rpc, "partial RPC packet");
}

void relay_input::take_named_bytes(std::string_view payload) {
    named_input_.append(payload);
    while (const std::optional<std::string> message = mirn::try_depacketize(named_input_)) {
        events_.named_message(*message);
    }
    check_size(named_input_, max_partial_named, "partial named message");
}

}  // namespace relay
