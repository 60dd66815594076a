// Feeds arbitrary bytes to the input of rptPacket and of rptMsg (framed and
// raw). The first byte picks the layer, the second where the bytes are cut
// into two chunks. Checks: nothing escapes the receive path; rptPacket never
// delivers more payload bytes than arrived; everything is delivered
// synchronously (manual queue) and released at the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "fuzz_transport.h"
#include "rpt/message_transport.h"
#include "rpt/packet_transport.h"

namespace {

class counting_msg_sink : public rptMsgSink {
public:
    ~counting_msg_sink() override = default;
    void broken() override { ++breaks; }
    void message(mirn::object<rptMsg>, const std::string& name, mirn::packet& payload) override {
        bytes += name.size() + payload.size();
    }
    void ready() override {}
    std::size_t bytes = 0;
    int breaks = 0;
};

void fuzz_packet(const std::string& first, const std::string& second) {
    mirn::object<event_queue> queue(new event_queue(event_queue::mode::manual, "rptPacket"));
    mirn::object<rptPacket> packet(new rptPacket(queue));
    mirn::object<qor_fuzz::memory_transport> lower(new qor_fuzz::memory_transport);
    mirn::object<qor_fuzz::counting_sink> sink(new qor_fuzz::counting_sink);
    packet->set_sink(sink);
    lower->set_sink(packet);
    packet->attach(lower);
    lower->deliver(first);
    queue->drain();
    lower->deliver(second);
    queue->drain();
    qor_fuzz::check(sink->bytes <= first.size() + second.size());
    packet->close();
    queue->drain();
    qor_fuzz::check(sink->breaks == 1);
    qor_fuzz::check(queue->idle());
}

void fuzz_msg(bool framed, const std::string& first, const std::string& second) {
    mirn::object<counting_msg_sink> sink(new counting_msg_sink);
    mirn::object<rptMsg> msg(new rptMsg(sink, framed));
    mirn::object<qor_fuzz::memory_transport> lower(new qor_fuzz::memory_transport);
    lower->set_sink(msg);
    msg->attach(lower);
    lower->deliver(first);
    lower->deliver(second);
    qor_fuzz::check(sink->bytes <= first.size() + second.size());
    msg->close();
    qor_fuzz::check(sink->breaks == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t split = bytes.size() * data[1] / 255;
    const std::string first = bytes.substr(0, split);
    const std::string second = bytes.substr(split);
    switch (data[0] % 3) {
        case 0: fuzz_packet(first, second); break;
        case 1: fuzz_msg(true, first, second); break;
        default: fuzz_msg(false, first, second); break;
    }
    return 0;
}
