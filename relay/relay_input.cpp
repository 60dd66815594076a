#include "relay/relay_input.h"

#include <optional>

#include "core/exception.h"
#include "core/location_error.h"
#include "core/packet_frame.h"
#include "rpt/packet_lines.h"

namespace relay {
namespace {

constexpr const char* function = "relay::relay_input::push";
constexpr std::string_view opening_method = "QORMUX";

void check_size(const std::string& input, const char* what) {
    if (input.size() > relay_input::max_partial_message) {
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
        complete = opening_.push(data, rest);
    } catch (const xstd::exception& e) {
        MIRN_THROW_LOCATION_BECAUSE(function, "opening: " + e.message);
    }
    if (!complete) {
        return;
    }
    if (!opening_.is_request() || opening_.method() != opening_method || opening_.uri() != "/") {
        MIRN_THROW_LOCATION_BECAUSE(function, "the opening is not \"QORMUX / HTTP/1.0\" but \"" +
                                                  opening_.method() + " " + opening_.uri() + "\"");
    }
    opened_ = true;
    events_.opened();
    if (!rest.empty()) take_frames(rest);
}

void relay_input::take_frames(std::string_view data) {
    frames_.push(data, function, [this](const mirn::mux_frame::frame& frame) {
        take_frame(frame);
        return true;
    });
}

void relay_input::take_frame(const mirn::mux_frame::frame& frame) {
    switch (frame.sub_channel) {
        case 0: take_rpc_bytes(frame.payload); break;
        case 1: events_.stream_bytes(frame.payload); break;
        case 2: take_named_bytes(frame.payload); break;
        case 3: events_.download_message(frame.payload); break;
        default: break;
    }
}

void relay_input::take_rpc_bytes(std::string_view payload) {
    rpc_input_.append(payload);
    const std::size_t used = mirn::packet_lines::take_packets(
        rpc_input_, function, [this](std::string_view message) { events_.rpc_message(message); });
    rpc_input_.erase(0, used);
    check_size(rpc_input_, "partial RPC packet");
}

void relay_input::take_named_bytes(std::string_view payload) {
    named_input_.append(payload);
    while (const std::optional<std::string> message = mirn::try_depacketize(named_input_)) {
        events_.named_message(*message);
    }
    check_size(named_input_, "partial named message");
}

}  // namespace relay
