#pragma once
// rptChannel: the framing of one transport of the safe channel. Each packet
// travels as a frame (4-byte big-endian length, then the packet bytes and the
// channel number pushed as int). A peer whose first four bytes are "RFB "
// speaks raw RFB instead; its bytes are then passed on unframed.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/exception.h"
#include "core/object.h"
#include "rpt/transport.h"

MIRN_DECLARE_EXCEPTION(frame_too_big_e, "frame exceeds the largest accepted packet");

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

    // All fields are guarded by the library lock.
    mirn::object<rptTransport> lower_;
    mirn::object<rptChannelSink> sink_;
    std::string input_;         // received bytes not yet framed
    std::string early_output_;  // sent before attach
    int mode_ = mode_undecided;
    bool closed_ = false;
};
