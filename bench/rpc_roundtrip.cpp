// RPC round trips per second through a multiplexed connection on loopback to
// an in-process relay end that echoes every call, with one caller and with
// four concurrent callers; the baseline is a plain request/answer ping-pong
// of the same bytes over blocking sockets, in the same run.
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

constexpr auto run_time = std::chrono::seconds(2);
const std::string request(32, 'r');

double raw_roundtrips_per_s() {
    mux_bench::connection c = mux_bench::loopback_connection();
    std::atomic<bool> stop{false};
    std::thread server([&] {
        std::string buffer(request.size(), '\0');
        try {
            while (true) {
                mux_bench::read_all(c.server->handle(), buffer.data(), buffer.size());
                mux_bench::write_all(c.server->handle(), buffer.data(), buffer.size());
            }
        } catch (const std::exception&) {
            // The client closed the connection.
        }
    });
    std::string answer(request.size(), '\0');
    long count = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < run_time) {
        mux_bench::write_all(c.client->handle(), request.data(), request.size());
        mux_bench::read_all(c.client->handle(), answer.data(), answer.size());
        ++count;
    }
    const double seconds = mux_bench::seconds_since(start);
    ::shutdown(c.client->handle(), SHUT_RDWR);
    server.join();
    return static_cast<double>(count) / seconds;
}

double rpc_roundtrips_per_s(int callers) {
    mux_bench::mux_pair pair;
    const mirn::object<rpcWrapper> rpc = pair.mux->rpc();
    std::atomic<long> count{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&] {
            while (std::chrono::steady_clock::now() - start < run_time) {
                if (rpc->call(request, nullptr, 10) != request) throw std::logic_error("bad echo");
                ++count;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    return static_cast<double>(count.load()) / mux_bench::seconds_since(start);
}

}  // namespace

int main() {
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
    // The control connection is interactive: small messages leave at once.
    mirn::socket_settings::set_no_delay(true);
    const double raw = raw_roundtrips_per_s();
    const double one = rpc_roundtrips_per_s(1);
    const double four = rpc_roundtrips_per_s(4);
    std::printf("raw_roundtrips_per_s_1_caller: %.0f\n", raw);
    std::printf("rpc_roundtrips_per_s_1_caller: %.0f\n", one);
    std::printf("rpc_roundtrips_per_s_4_callers: %.0f\n", four);
    std::printf("rpc_vs_raw_ratio_1_caller: %.3f\n", one / raw);
    return 0;
}
