#pragma once
// rptMsg: named application messages over a transport. A message is a packet:
// the caller's payload, then the name pushed as a string, then the int 0.
// In framed mode each message travels in a 4-byte length frame and messages
// are cut out of the byte stream; in raw mode each send is one write and each
// received chunk is one message.
//
// The sink is called synchronously on the lower transport's thread, with the
// library lock held. A framed message announcing more than max_message_size
// bytes, and any other failure of the receive path, closes the rptMsg with a
// log line (category "rptMsg"). State is guarded by the library lock.

#include <cstddef>
#include <string>

#include "core/object.h"
#include "core/packet.h"
#include "rpt/transport.h"

class rptMsg;

// Implemented by the application.
class rptMsgSink {
public:
    virtual ~rptMsgSink() = default;
    // The transport below broke or the rptMsg was closed.
    virtual void broken() = 0;
    // One message: `from` is the receiving rptMsg, `payload` what is left of
    // the packet after the int and the name were popped.
    virtual void message(mirn::object<rptMsg> from, const std::string& name,
                         mirn::packet& payload) = 0;
    // The transport below has sent everything queued.
    virtual void ready() = 0;
};

class rptMsg : public rptTransportSink {
public:
    static constexpr std::size_t max_message_size = 20'000'000;

    rptMsg(mirn::object<rptMsgSink> sink, bool framed);
    ~rptMsg() override = default;

    // Sets the transport below; framed messages sent before go out in one send.
    void attach(mirn::object<rptTransport> lower);

    // Sends `payload` as the message `name`. In raw mode without a lower
    // transport throws code 20005 ("mirn::rptMsg::send").
    void send(const std::string& name, mirn::packet payload);

    // Drops the lower transport and the sink, closes the lower transport and
    // tells the former sink `broken`; exceptions of either are swallowed.
    void close();

    // From the lower transport.
    void received(const std::string& data) override;
    void broken() override;
    void ready() override;

    // The packet of message `name` with `payload`.
    static mirn::packet build(const std::string& name, mirn::packet payload);

private:
    // Hands one message packet to the sink.
    void dispatch(mirn::packet message);
    // Takes whole frames off the input and dispatches them; throws on damage.
    void take_frames();

    const bool framed_;
    // Guarded by the library lock.
    mirn::object<rptMsgSink> sink_;
    mirn::object<rptTransport> lower_;
    std::string input_;
    std::string early_output_;
};
