// Bulk bytes through sub-channel 1 of a multiplexed connection on loopback
// (client rptSRMux over rptSocket to an in-process relay end that cuts the
// frames) next to the same bytes through a pair of plain blocking sockets, in
// the same run. The multiplexed sender keeps at most `window` bytes in flight,
// as a transport user waiting for its peer does.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/init.h"
#include "mux_bench_support.h"
#include "rpt/network.h"
#include "rpt/socket_settings.h"

namespace {

constexpr std::size_t total_bytes = std::size_t{256} << 20;
constexpr std::size_t send_chunk = 64 * 1024;
constexpr std::size_t window = 8u << 20;
constexpr int rounds = 3;
// How long the sender sleeps while its window is full (the poller thread needs the core).
constexpr auto pause = std::chrono::microseconds(100);

class counting_sink : public rptTransportSink {
public:
    ~counting_sink() override = default;
    void received(const std::string& data) override { bytes += data.size(); }
    void broken() override {}
    void ready() override {}
    std::atomic<std::size_t> bytes{0};
};

double raw_seconds(const std::string& chunk) {
    mux_bench::connection c = mux_bench::loopback_connection();
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        for (std::size_t sent = 0; sent < total_bytes; sent += chunk.size()) {
            mux_bench::write_all(c.client->handle(), chunk.data(), chunk.size());
        }
    });
    std::vector<char> buffer(send_chunk);
    for (std::size_t received = 0; received < total_bytes;) {
        const long n = ::recv(c.server->handle(), buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        received += static_cast<std::size_t>(n);
    }
    const double seconds = mux_bench::seconds_since(start);
    sender.join();
    return seconds;
}

double mux_seconds(const std::string& chunk) {
    mux_bench::mux_pair pair;
    mirn::object<counting_sink> counter(new counting_sink);
    pair.relay->sub_channel(1, counter);
    const mirn::object<rptTransport> channel = pair.mux->sub_channel_1({});
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t sent = 0; sent < total_bytes; sent += chunk.size()) {
        while (sent - counter->bytes.load() > window) std::this_thread::sleep_for(pause);
        channel->send(chunk);
    }
    while (counter->bytes.load() < total_bytes) std::this_thread::sleep_for(pause);
    return mux_bench::seconds_since(start);
}

}  // namespace

int main() {
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
    // The control connection is interactive: small messages leave at once.
    mirn::socket_settings::set_no_delay(true);
    const std::string chunk(send_chunk, 'x');
    double raw_best = 1e9;
    double mux_best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        raw_best = std::min(raw_best, raw_seconds(chunk));
        mux_best = std::min(mux_best, mux_seconds(chunk));
    }
    const double megabytes = static_cast<double>(total_bytes) / (1 << 20);
    std::printf("raw_mb_per_s: %.1f\n", megabytes / raw_best);
    std::printf("mux_mb_per_s: %.1f\n", megabytes / mux_best);
    std::printf("mux_vs_raw_ratio: %.3f\n", raw_best / mux_best);
    return 0;
}
