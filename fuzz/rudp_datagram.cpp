// Fuzzes reliable-UDP datagrams. The input is split at each 0xFE 0xFD pair
// into datagrams. Each must decode to nothing or to a datagram that encodes
// and decodes to the same fields; then all of them go, in order, to an
// engine that holds one connected peer at the sender's address, which must
// neither crash nor lose the peer to anything but an RST, and must keep its
// own datagrams within the size limit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "rpt/rudp.h"

namespace {

using qor_fuzz::check;

const mirn::udp_address sender{0x7F000001, 4000};

class recorder : public mirn::datagram_out, public mirn::rudp_sink {
public:
    void send_datagram(const mirn::udp_address&, const std::string& datagram) override {
        check(datagram.size() <= mirn::max_datagram_size);
    }
    void peer_added(std::uint64_t, const mirn::udp_address&) override {}
    void attempt_ended(std::uint64_t, std::optional<std::uint64_t>) override {}
    void peer_removed(std::uint64_t, const std::string&) override { ++removed; }
    bool peer_received(std::uint64_t, std::string& payload) override {
        delivered += payload.size();
        return true;
    }
    void peer_ready(std::uint64_t) override {}

    int removed = 0;
    std::size_t delivered = 0;
};

bool same(const mirn::rudp_datagram& a, const mirn::rudp_datagram& b) {
    return a.kind == b.kind && a.flags == b.flags && a.id == b.id && a.address == b.address &&
           a.sequence == b.sequence && a.acks == b.acks && a.nacks == b.nacks &&
           a.payload == b.payload;
}

std::vector<std::string_view> split(std::string_view input) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = input.find("\xFE\xFD");
        if (at == std::string_view::npos) break;
        pieces.push_back(input.substr(0, at));
        input.remove_prefix(at + 2);
    }
    pieces.push_back(input);
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    recorder r;
    std::uint64_t next_id = 1;
    mirn::rudp engine(r, r, {}, [&next_id] { return next_id++; });
    engine.make_client(7, sender, sender, 0);
    engine.send(7, "some bytes to acknowledge", 0);
    std::int64_t now = 0;
    for (const std::string_view piece : split(input)) {
        const auto d = mirn::decode_datagram(piece);
        const std::size_t fit = d ? mirn::ranges_that_fit(d->payload.size()) : 0;
        if (d && d->acks.size() <= fit && d->nacks.size() <= fit &&
            d->payload.size() <= mirn::max_payload_size) {
            const auto again = mirn::decode_datagram(mirn::encode_datagram(*d));
            check(again.has_value() && same(*again, *d));
        }
        const std::uint64_t malformed = engine.malformed();
        engine.receive(piece, sender, now);
        check(engine.malformed() == malformed + (d ? 0 : 1));
        engine.flush_acks(now);
        now += 1000;
        engine.tick(now);
    }
    check(engine.has_client(7) || r.removed == 1);
    return 0;
}
