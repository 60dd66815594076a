#pragma once
// rptSRMux: the multiplexed control connection to the relay server. After the
// opening request "QORMUX / HTTP/1.0" and the server's HTTP-style answer,
// every byte on the connection belongs to a frame (rpt/mux_frame.h) naming
// one of four sub-channels:
//   0  the RPC link with the server: an rptPacket carrying an rpcWrapper,
//      both created here;
//   1  and 2  transports handed to the application;
//   3  server file downloads (SRDownloader).
// Frames for other sub-channels are dropped. A damaged answer or frame, a
// frame above the frame limit and any failure while receiving break the
// multiplexer: the connection is closed and every sub-channel user is told
// `broken`, with a log line (category "SRMux"). A broken multiplexer is not
// reused. Its owner ends it with break_connection (or by closing a
// sub-channel): until then the RPC layer and its packet layer hold each other.
//
// Receiving runs on the connection's delivery thread with the library lock
// held, which guards all state; sub-channel sinks are called there.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/object.h"
#include "core/semaphore.h"
#include "rpt/event_thread.h"
#include "rpt/mux_frame.h"
#include "rpt/packet_transport.h"
#include "rpt/rpc_wrapper.h"
#include "rpt/transport.h"

class SRDownloader;
class SRDownloaderSink;

class rptSRMux : public rptTransportSink {
public:
    static constexpr std::size_t sub_channel_count = 4;
    // The opening request: the request line and an empty line.
    static constexpr const char* opening = "QORMUX / HTTP/1.0\r\n\r\n";

    // `rpc_sink` serves the server's calls. `delivery`: how the RPC layer
    // delivers (manual: its queues are drained by the owner, see rpc()).
    explicit rptSRMux(mirn::object<rpcWrapperSink> rpc_sink,
                      event_queue::mode delivery = event_queue::mode::threaded);
    ~rptSRMux() override = default;

    // Sends the opening through `transport` and puts the RPC link on
    // sub-channel 0 (calls made before go out now). An empty handle throws
    // code 20005 ("mirn::rptSRMux::start"); a second start does nothing. The
    // caller makes the multiplexer the sink of `transport`.
    void start(mirn::object<rptTransport> transport);
    // Waits up to `timeout_seconds` for the answer; throws code 20005
    // ("mirn::rptSRMux::wait_for_connection") when none came, the connection
    // broke or the server refused the protocol.
    void wait_for_connection(int timeout_seconds);

    // Sets the sink of sub-channel 1 or 2 and returns its transport.
    mirn::object<rptTransport> sub_channel_1(mirn::object<rptTransportSink> sink);
    mirn::object<rptTransport> sub_channel_2(mirn::object<rptTransportSink> sink);
    // Creates the downloader on sub-channel 3 and makes it that sub-channel's sink.
    mirn::object<SRDownloader> download(mirn::object<SRDownloaderSink> sink);

    // The RPC link with the server; empty once the multiplexer broke.
    mirn::object<rpcWrapper> rpc() const;
    // The packet layer of sub-channel 0; empty once the multiplexer broke.
    mirn::object<rptPacket> packet_layer() const;
    bool answered() const;
    bool accepted() const;

    // Closes the connection and tells every sub-channel user `broken`.
    void break_connection();

    // From the connection's transport.
    void received(const std::string& data) override;
    void broken() override;
    void ready() override;

private:
    // Parses the answer once its head is complete; returns false while waiting.
    bool take_answer();
    // Delivers the whole frames of the input that follows the answer.
    void take_frames(std::string_view data);
    mirn::object<rptTransport> open_sub_channel(int number, mirn::object<rptTransportSink> sink);

    mirn::semaphore answer_signal_{2147483647, 0};
    // Guarded by the library lock.
    std::array<mirn::object<rptTransportSink>, sub_channel_count> sinks_;
    mirn::object<rptTransport> lower_;
    mirn::object<rptPacket> packet_layer_;
    mirn::object<rpcWrapper> rpc_;
    std::string answer_input_;        // received bytes while the answer is incomplete
    mirn::mux_frame::buffer frames_;  // received bytes after the answer
    bool started_ = false;
    bool answered_ = false;
    bool accepted_ = false;
    bool broken_ = false;
};
