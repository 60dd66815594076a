#pragma once
// rptPacket: a wrapper transport that restores packet boundaries on a byte
// stream. Each packet travels as its length in decimal digits, a line feed and
// the payload ("5\nhello"); a line "OK" is a keep-alive and carries nothing.
//
// Received packets and the transport's own `broken` are delivered to the sink
// in order, on the transport's event queue (off the lower transport's thread).
// Every length the peer announces is bounded: a length line longer than
// max_length_line, a length that is not a decimal number or is above
// max_packet_size, and more than max_queued_bytes waiting for a slow sink
// close the transport with a log line (category "rptPacket").
//
// State is guarded by the library lock.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/object.h"
#include "rpt/event_thread.h"
#include "rpt/packet_lines.h"
#include "rpt/transport.h"

class rptPacket : public rptTransport, public rptTransportSink {
public:
    static constexpr std::size_t max_packet_size = mirn::packet_lines::max_packet_size;
    static constexpr std::size_t max_length_line = mirn::packet_lines::max_length_line;
    static constexpr std::size_t max_queued_bytes = 64u << 20;

    // Delivers on a queue of its own, on a delivery thread.
    rptPacket();
    // Delivers on `delivery` (for example a manual queue that a test drains).
    explicit rptPacket(mirn::object<event_queue> delivery);
    ~rptPacket() override = default;

    // Sends `data` as one packet; before attach the frame waits in the early
    // output. After close throws code 20005 ("mirn::rptPacket::send").
    void send(const std::string& data) override;
    // Drops the lower transport and the sink, closes the lower transport and
    // reports `broken` to the former sink (after the packets queued before).
    void close() override;
    void set_sink(mirn::object<rptTransportSink> sink) override;

    // Sets the transport below; frames sent before go out in one send.
    void attach(mirn::object<rptTransport> lower);

    // From the lower transport.
    void received(const std::string& data) override;
    void broken() override;
    void ready() override {}

    const mirn::object<event_queue>& delivery() const { return delivery_; }

    // The frame of `payload`: its length line and the payload.
    static std::string frame(std::string_view payload);

private:
    // Takes whole packets off the input and queues them; throws on damaged input.
    void frame_input();
    // Queues the delivery of `payload` to the current sink.
    void deliver(std::string payload);
    // Closes after a failure of the receive path.
    void fail(const std::string& reason);

    const mirn::object<event_queue> delivery_;
    // Guarded by the library lock.
    mirn::object<rptTransport> lower_;
    mirn::object<rptTransportSink> sink_;
    std::string input_;
    std::string early_output_;
    bool closed_ = false;
};
