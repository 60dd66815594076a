#pragma once
// rptSRMux_peer: the server's end of a multiplexed control connection, for
// relays that run in-process (tests, benchmarks, tools). It reads the opening
// request, answers it, then cuts the frames and hands each sub-channel's
// payload to that sub-channel's sink; the transports it hands out send their
// bytes as frames of their sub-channel.
//
// A wrong opening line, an opening without its end within max_opening_size
// bytes and a damaged frame close the connection with a log line (category
// "SRMux peer") and tell every sub-channel `broken`. State is guarded by the
// library lock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/object.h"
#include "rpt/mux_frame.h"
#include "rpt/transport.h"

class rptSRMux_peer : public rptTransportSink {
public:
    static constexpr const char* opening_line = "QORMUX / HTTP/1.0";
    static constexpr const char* accepting_answer = "HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n\r\n";
    static constexpr std::size_t max_opening_size = 1024;

    // `answer`: sent in reply to the opening.
    explicit rptSRMux_peer(std::string answer = accepting_answer);
    ~rptSRMux_peer() override = default;

    // Serves the connection `transport`; the caller makes this its sink.
    void start(mirn::object<rptTransport> transport);
    // Sets the sink of `sub_channel` (0-65535) and returns its transport.
    mirn::object<rptTransport> sub_channel(int sub_channel, mirn::object<rptTransportSink> sink);
    // The opening arrived and was answered.
    bool opened() const;
    // Closes the connection and tells every sub-channel `broken`.
    void close();

    void received(const std::string& data) override;
    void broken() override;
    void ready() override {}

    // Sends `payload` as one frame of `sub_channel`.
    void send_frame(std::uint16_t sub_channel, const std::string& payload);

private:
    // Reads the opening; false while it is incomplete.
    bool take_opening();
    void take_frames(std::string_view data);

    const std::string answer_;
    // Guarded by the library lock.
    mirn::object<rptTransport> lower_;
    std::map<std::uint16_t, mirn::object<rptTransportSink>> sinks_;
    std::string opening_input_;       // received bytes while the opening is incomplete
    mirn::mux_frame::buffer frames_;  // received bytes after the opening
    bool opened_ = false;
};
