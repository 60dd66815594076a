// Soak over in-memory links that break at random bytes, hundreds of times,
// some of them during the init exchange or as soon as they are made.
#include <gtest/gtest.h>

#include "safe_channel_soak_support.h"
#include "safe_channel_test_support.h"

namespace {

using namespace safe_test;

class memory_network : public soak_network {
public:
    explicit memory_network(std::uint64_t seed) : relay_(seed) {
        relay_.set_break_budget(50000, 1500000);
        relay_.set_small_budget_share(15);  // some links break during the init exchange
    }
    mirn::object<rptChannelFactory> factory(int side) override {
        return mirn::object<rptChannelFactory>(new relay_factory(relay_, side));
    }
    int links_made() const override { return relay_.links_made(); }
    void calm_down() override {
        relay_.set_break_budget(memory_link::unlimited, memory_link::unlimited);
        relay_.break_current();
    }

private:
    memory_relay relay_;
};

TEST(SafeChannelSoak, NothingLostDuplicatedOrReorderedAcrossBreaks) {
    const std::uint64_t seed = soak_seed();
    memory_network network(seed);
    run_soak(network, seed, soak_breaks(200));
}

}  // namespace
