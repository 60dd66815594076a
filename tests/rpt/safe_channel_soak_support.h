#pragma once
// The soak of the safe channel, independent of what carries it: numbered
// packets of random sizes (0 to 100 kB) on several channels in both
// directions while the transports break and are replaced. Every packet must
// arrive exactly once, in order per channel, with its bytes intact.
//
// QOR_SOAK_SEED replays a run (the seed is printed); QOR_SOAK_BREAKS sets how
// many transports must break.

#include <cstdint>

#include "core/object.h"
#include "rpt/safe_channel.h"

namespace safe_test {

// What a soak runs over: the transports of both sides and their breaks.
class soak_network {
public:
    virtual ~soak_network() = default;
    // The factory of side 0 (the client) or 1 (the desk).
    virtual mirn::object<rptChannelFactory> factory(int side) = 0;
    virtual int links_made() const = 0;
    // Called after every round of packets; may break the current link.
    virtual void after_round() {}
    // Stops breaking links, after breaking the current one once more.
    virtual void calm_down() = 0;
};

// The seed from QOR_SOAK_SEED, or a random one.
std::uint64_t soak_seed();
// QOR_SOAK_BREAKS, or `fallback`.
int soak_breaks(int fallback);

// Runs the soak until more than `breaks_wanted` links were made, then checks
// that both sides received everything (gtest expectations).
void run_soak(soak_network& network, std::uint64_t seed, int breaks_wanted);

}  // namespace safe_test
