// The receive path of the safe channel: bytes from a transport go through
// rptChannel's framing into rptSafeChannel (init, rcount, fragments, raw RFB).
// Input: one byte of options (bit 0: client side; bit 1: packets queued and
// sent before the input arrives), one byte of chunk size, then the stream.
// Each input gets its own channel, driven without its thread, so nothing keeps
// running between inputs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/init.h"
#include "core/object.h"
#include "rpt/channel.h"
#include "rpt/safe_channel.h"

namespace {

class discarding_transport : public rptTransport {
public:
    void send(const std::string&) override {}
    void close() override {}
    void set_sink(mirn::object<rptTransportSink>) override {}
};

class ignoring_app : public rptSafeChannelSink {
public:
    void raw_received(const std::string&) override {}
    void packet_received(int, const std::string&) override {}
    void channel_status(const std::string&) override {}
    void ready() override {}
};

void init_once() {
    static const bool done = [] {
        mirn::init();
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    init_once();
    if (size < 2) return 0;
    const bool is_client = data[0] & 1;
    const bool queue_first = data[0] & 2;
    const std::size_t chunk = 1 + data[1];
    const std::string stream(reinterpret_cast<const char*>(data) + 2, size - 2);

    mirn::object<rptSafeChannel> safe(
        new rptSafeChannel(-2, mirn::object<rptSafeChannelSink>(new ignoring_app)));
    safe->prepare(is_client, -1, "version 3.0.4");
    mirn::object<rptChannel> channel(new rptChannel(safe));
    channel->attach(mirn::object<rptTransport>(new discarding_transport));
    safe->attach_channel(channel);
    if (queue_first) {
        safe->send(5, std::string(3000, 'p'));
        safe->send(-1, "request");
    }
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        channel->received(stream.substr(at, chunk));
        safe->send_pending();
    }
    channel->close();  // ends the cycle between the two
    return 0;
}
