#pragma once
// What the bytes of one relay connection mean: the opening
// "QORMUX / HTTP/1.0" with its empty line, then multiplexer frames. Frames
// of sub-channel 0 carry rptPacket length lines with RPC messages, of
// sub-channel 1 the session stream, of sub-channel 2 named messages framed
// with a 4-byte length, of sub-channel 3 download messages (one per frame).
// Frames of other sub-channels are dropped. The payloads of sub-channels 0
// to 2 are byte streams: they are taken as they arrive, without waiting for
// (or copying) the whole frame, so a large frame costs no memory and the
// session stream is forwarded at once. Pure: no sockets, no clocks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rpt/http_message.h"
#include "rpt/mux_frame.h"

namespace relay {

// The relay's reactions, called in input order.
class input_events {
public:
    virtual ~input_events() = default;
    // The opening's head: a link from another relay carries more headers.
    virtual void opened(const xstd::http& opening) = 0;
    virtual void rpc_message(std::string_view message) = 0;
    virtual void stream_bytes(std::string_view bytes) = 0;
    virtual void named_message(std::string_view packet) = 0;
    virtual void download_message(std::string_view packet) = 0;
};

class relay_input {
public:
    // Unframed bytes each sub-channel may hold while a message is partial.
    // Control calls are short texts; a named message may carry a session's
    // chat transcript; a download message is a command and a file name. The
    // sum is what a connection without a session pipe can pin at most.
    static constexpr std::size_t max_partial_rpc = 64u << 10;
    static constexpr std::size_t max_partial_named = 1u << 20;
    static constexpr std::size_t max_partial_download = 4u << 10;

    explicit relay_input(input_events& events) : events_(events) {}

    // Takes received bytes; damage throws code 20005 saying what is wrong;
    // the connection must then be closed.
    void push(std::string_view data);
    bool opened() const { return opened_; }

private:
    void take_opening(std::string_view data);
    void take_frames(std::string_view data);
    // Takes the header's bytes from the front of `data`; true once it is whole.
    bool take_header(std::string_view& data);
    void take_payload(std::string_view piece);
    void take_rpc_bytes(std::string_view payload);
    void take_named_bytes(std::string_view payload);

    input_events& events_;
    bool opened_ = false;
    xstd::http opening_;
    // The frame being read: its header until whole, then its sub-channel and
    // the payload bytes still to come.
    std::string header_;
    bool in_frame_ = false;
    std::uint16_t sub_channel_ = 0;
    std::size_t payload_left_ = 0;
    std::string download_input_;
    std::string rpc_input_;
    std::string named_input_;
};

}  // namespace relay
