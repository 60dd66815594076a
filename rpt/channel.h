#pragma once
// rptChannel: the framing of one transport of the safe channel. Each packet
// travels as a frame (4-byte big-endian length, then the packet bytes and the
// channel number pushed as int). A peer whose first four bytes are "RFB "
// speaks raw RFB instead; its bytes are then passed on unframed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/exception.h"
#include "core/object.h"
#include "rpt/transport.h"

MIRN_DECLARE_EXCEPTION(frame_too_big_e, "frame exceeds the largest accepted packet");

// One received frame: its channel number and its packet bytes, a view into
// the bytes that carried it.
struct rptFrame {
    int channel = 0;
    std::string_view packet;
};

// Reads the complete frames at the start of received bytes, one at a time.
class rptFrameReader {
public:
    explicit rptFrameReader(std::string_view input) : input_(input) {}

    // The next complete frame, or none when only part of one (or nothing) is
    // left. Throws frame_too_big_e for a length above rpt::max_frame_payload
    // and the packet error for a channel number that cannot be read.
    std::optional<rptFrame> next();
    // How many bytes the frames read so far took.
    std::size_t used() const { return used_; }

private:
    std::string_view input_;
    std::size_t used_ = 0;
};

// A sink of rptChannel that reads frames where they arrived. rptChannel gives
// a sink that also implements this interface all complete frames of a
// delivery in one call, instead of one channel_received with a copy of each;
// the views are valid during the call only. Frames the sink leaves unread are
// checked and dropped.
class rptFrameSink {
public:
    virtual ~rptFrameSink() = default;
    virtual void frames_received(rptFrameReader& frames) = 0;
};

class rptChannel : public rptTransportSink {
public:
    static constexpr int mode_undecided = 0;
    static constexpr int mode_raw = 1;
    static constexpr int mode_framed = 2;

    explicit rptChannel(mirn::object<rptChannelSink> sink);
    ~rptChannel() override;

    // Takes the transport below and sends what was sent before, in one send.
    void attach(mirn::object<rptTransport> lower);
    // Sends `bytes` framed with `channel`. Throws code 20005 once closed.
    void send(int channel, std::string_view bytes);
    // Appends to `out` the frame of `channel` whose packet is `payload`
    // followed by `trailer`.
    static void append_frame(std::string& out, int channel, std::string_view payload,
                             std::string_view trailer = {});
    // Sends frames built with append_frame, in one lower send. Throws code
    // 20005 once closed.
    void send_frames(const std::string& frames);
    // Sends `bytes` unframed. Throws code 20005 once closed.
    void send_raw(std::string_view bytes);
    // Closes the transport below and tells the former sink `broken`. A second
    // call does nothing.
    void close();

    bool closed() const;
    int mode() const;

    // From the transport below. A frame that cannot be read closes the channel.
    void received(const std::string& data) override;
    void broken() override;
    void ready() override;

private:
    void write(const std::string& bytes, const char* function);
    // Completes the frame begun in the input with the first bytes of `data`
    // and hands it to the sink; returns the bytes of `data` left over.
    std::string_view complete_held_frame(std::string_view data);
    // Hands every complete frame at the start of `input` to the sink; returns
    // how many bytes they took.
    std::size_t deliver_frames(std::string_view input);
    // The same, for a sink that reads frames in place.
    std::size_t deliver_in_place(std::string_view input);

    // All fields are guarded by the library lock.
    mirn::object<rptTransport> lower_;
    mirn::object<rptChannelSink> sink_;
    rptFrameSink* frame_sink_ = nullptr;  // sink_ itself when it reads frames in place
    std::string input_;         // received bytes not yet framed
    std::string early_output_;  // sent before attach
    int mode_ = mode_undecided;
    bool closed_ = false;
};
