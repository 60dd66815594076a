/*
 * Runs a long two-way soak of rptSafeChannel over any soak_network and checks every packet on
 * arrival. Each side sends numbered packets on the channels in soak_channels. A packet's size and
 * bytes come only from the seed, the sending side, the channel and the packet's number, so the
 * receiving checking_app rebuilds the expected packet and compares it without any header. run_soak
 * starts both safe channels and sends rounds until the network has made enough links. It then
 * calms the network and waits for delivery. Last it compares per-direction counts and error totals
 * and stops both channels.
 */
#include "safe_channel_soak_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "safe_channel_test_support.h"

namespace safe_test {
namespace {

// Each round sends one packet per side on each of these channels, so packets of different channels
// interleave on every transport.
const int soak_channels[] = {2, 5, 9, init_channel};

// Each call adds a fixed step to `state` and scrambles the result with shifts and multiplies, so a
// given starting state always yields the same sequence.
std::uint64_t next_random(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Packet `number` of `channel` from side `from`: its size and bytes follow
// from the seed, so the receiver can check it without a header.
std::string soak_packet(std::uint64_t seed, int from, int channel, std::uint64_t number) {
    // Side, channel and number are folded into the seed so that every packet gets its own
    // sequence; channel + 8 is what gets shifted into the state.
    std::uint64_t state = seed ^ (std::uint64_t(from) << 62) ^ (std::uint64_t(channel + 8) << 48) ^
                          number * 0x100000001B3ull;
    std::size_t size = 0;
    // Out of ten draws: one empty packet, one of exactly 1024 bytes, one of 1025, two under 2100
    // and six of up to 100000 bytes.
    switch (next_random(state) % 10) {
    case 0: size = 0; break;
    case 1: size = 1024; break;
    case 2: size = 1025; break;
    case 3: case 4: size = next_random(state) % 2100; break;
    default: size = next_random(state) % 100001; break;
    }
    std::string bytes(size, '\0');
    // Each random word fills eight bytes, lowest byte first; for size 1025 that is 129 words, and
    // only the first byte of the last word is used.
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t r = next_random(state);
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = char(r >> (8 * k));
    }
    return bytes;
}

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    // An unset or empty variable gives the fallback; text that strtoull cannot read gives 0.
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Checks each arriving packet against the one expected next on its channel.
class checking_app : public rptSafeChannelSink {
public:
    // `peer` is the side whose packets this app receives, so its expectations are built with that
    // side's number.
    checking_app(std::uint64_t seed, int peer) : seed_(seed), peer_(peer) {}

    void raw_received(const std::string&) override { fail("raw bytes from a framed peer"); }
    void packet_received(int channel, const std::string& data) override {
        std::lock_guard guard(lock_);
        // Packet numbers start at 0 on each channel the first time the map is indexed.
        std::uint64_t& number = next_[channel];
        if (data != soak_packet(seed_, peer_, channel, number)) {
            if (first_error_.empty()) {
                first_error_ = "channel " + std::to_string(channel) + " packet " +
                               std::to_string(number) + ": wrong bytes (" +
                               std::to_string(data.size()) + " bytes)";
            }
            ++errors_;
        }
        // The number advances even on a mismatch, so one lost or repeated packet also makes later
        // packets on that channel fail; only the first error is described.
        ++number;
        ++delivered_;
    }
    void channel_status(const std::string& status) override {
        // The pointer is loaded once, so the check and the reconnect call use the same value even
        // if reconnect_on_loss runs at the same time.
        rptSafeChannel* target = target_;
        if ((status == "broken" || status == "connect_failed") && target) target->reconnect();
    }
    void ready() override {}

    // The pointer is not owned; passing nullptr stops the app from reconnecting, which teardown
    // needs before it stops the channels.
    void reconnect_on_loss(rptSafeChannel* channel) { target_ = channel; }
    std::uint64_t delivered() const {
        std::lock_guard guard(lock_);
        return delivered_;
    }
    int errors() const {
        std::lock_guard guard(lock_);
        return errors_;
    }
    std::string first_error() const {
        std::lock_guard guard(lock_);
        return first_error_;
    }

private:
    void fail(const std::string& what) {
        std::lock_guard guard(lock_);
        if (first_error_.empty()) first_error_ = what;
        ++errors_;
    }

    const std::uint64_t seed_;
    const int peer_;
    mutable std::mutex lock_;
    std::map<int, std::uint64_t> next_;
    std::uint64_t delivered_ = 0;
    int errors_ = 0;
    std::string first_error_;
    std::atomic<rptSafeChannel*> target_{nullptr};
};

}  // namespace

std::uint64_t soak_seed() {
    // std::random_device yields an unsigned int, so a seed drawn here fits in 32 bits; the printed
    // and recorded value is what QOR_SOAK_SEED takes to replay a run.
    const std::uint64_t seed = env_number("QOR_SOAK_SEED", std::random_device{}());
    std::printf("soak seed: %llu (replay with QOR_SOAK_SEED=%llu)\n", (unsigned long long)seed,
                (unsigned long long)seed);
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    return seed;
}

int soak_breaks(int fallback) {
    return static_cast<int>(env_number("QOR_SOAK_BREAKS", static_cast<std::uint64_t>(fallback)));
}

void run_soak(soak_network& network, std::uint64_t seed, int breaks_wanted) {
    // App 0 checks what side 1 sends and app 1 checks side 0, so each app is built with the other
    // side's number.
    mirn::object<checking_app> apps[2] = {mirn::object<checking_app>(new checking_app(seed, 1)),
                                          mirn::object<checking_app>(new checking_app(seed, 0))};
    mirn::object<rptSafeChannel> channels[2];
    for (int s = 0; s < 2; ++s) {
        channels[s] = mirn::object<rptSafeChannel>(new rptSafeChannel(control_channel, apps[s]));
        apps[s]->reconnect_on_loss(channels[s].raw());
        channels[s]->set_priority(1, 9);
    }
    // The desk (side 1, false) is started before the client (side 0, true).
    channels[1]->start(network.factory(1), false, init_channel, "");
    channels[0]->start(network.factory(0), true, init_channel, "");

    std::uint64_t sent[2] = {0, 0};
    std::map<int, std::uint64_t> numbers[2];
    const auto give_up = std::chrono::steady_clock::now() + 5min;
    // Stops once links_made exceeds breaks_wanted, or after five minutes.
    while (network.links_made() <= breaks_wanted && std::chrono::steady_clock::now() < give_up) {
        for (int s = 0; s < 2; ++s) {
            for (int channel : soak_channels) {
                // Each side numbers its packets per channel, matching the count that the receiving
                // checking_app keeps for that channel.
                channels[s]->send(channel, soak_packet(seed, s, channel, numbers[s][channel]++));
                ++sent[s];
            }
        }
        network.after_round();
        // Keeps the queues short so that the links, not the queues, carry the load.
        eventually([&] {
            return channels[0]->stats().queued_bytes < 1000000 &&
                   channels[1]->stats().queued_bytes < 1000000;
        });
    }
    network.calm_down();

    // Waits up to 120 s for the total; the per-direction checks below then catch a surplus on one
    // side that hides a loss on the other.
    EXPECT_TRUE(eventually([&] {
        return apps[1]->delivered() + apps[0]->delivered() >= sent[0] + sent[1];
    }, 120s));
    EXPECT_EQ(apps[1]->delivered(), sent[0]);
    EXPECT_EQ(apps[0]->delivered(), sent[1]);
    EXPECT_EQ(apps[0]->errors() + apps[1]->errors(), 0)
        << apps[0]->first_error() << apps[1]->first_error();
    EXPECT_GT(network.links_made(), breaks_wanted);
    std::printf("soak: %llu + %llu packets, %d transports\n", (unsigned long long)sent[0],
                (unsigned long long)sent[1], network.links_made());

    // Reconnecting is switched off first so that stopping one side does not make the other start a
    // new transport.
    for (auto& app : apps) app->reconnect_on_loss(nullptr);
    for (auto& channel : channels) {
        channel->stop(0);
        EXPECT_TRUE(channel->wait_thread_end(30000));
    }
}

}  // namespace safe_test
