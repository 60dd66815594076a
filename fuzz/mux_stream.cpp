// Feeds arbitrary bytes to a multiplexer after its opening: the server's
// answer and the frame stream behind it. The first byte says where the bytes
// are cut into two chunks. Checks: nothing escapes the receive path; no
// sub-channel receives more payload bytes than arrived; the RPC layer on
// sub-channel 0 runs synchronously (manual queues) and everything is released
// at the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "fuzz_transport.h"
#include "rpt/mux.h"

namespace {

void drain(const mirn::object<rptPacket>& packet, const mirn::object<rpcWrapper>& rpc) {
    while (packet->delivery()->drain() + rpc->handlers()->drain() > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = bytes.size() * data[0] / 255;

    mirn::object<rptSRMux> mux(new rptSRMux({}, event_queue::mode::manual));
    const mirn::object<rptPacket> packet = mux->packet_layer();
    const mirn::object<rpcWrapper> rpc = mux->rpc();
    mirn::object<qor_fuzz::memory_transport> lower(new qor_fuzz::memory_transport);
    lower->set_sink(mux);
    mux->start(lower);
    mirn::object<qor_fuzz::counting_sink> channel_1(new qor_fuzz::counting_sink);
    mirn::object<qor_fuzz::counting_sink> channel_2(new qor_fuzz::counting_sink);
    mux->sub_channel_1(channel_1);
    mux->sub_channel_2(channel_2);

    lower->deliver(bytes.substr(0, split));
    drain(packet, rpc);
    lower->deliver(bytes.substr(split));
    drain(packet, rpc);
    qor_fuzz::check(channel_1->bytes + channel_2->bytes <= bytes.size());

    mux->break_connection();
    drain(packet, rpc);
    qor_fuzz::check(channel_1->breaks == 1 && channel_2->breaks == 1);
    qor_fuzz::check(rpc->is_broken());
    return 0;
}
