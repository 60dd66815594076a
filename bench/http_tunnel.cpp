// Session throughput through the real relay over the HTTP tunnel, straight
// to the relay and through a real squid, next to a plain TCP connection to
// the same relay, in the same run (bench/relay_throughput.h).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_rounds.h"
#include "bench/relay_throughput.h"
#include "core/init.h"
#include "core/packet.h"
#include "rpt/network.h"
#include "tests/app/web_proxy.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"

namespace {

constexpr int rounds = 5;

connect_method method(const char* name, std::vector<std::string> hosts, std::uint16_t to,
                      std::uint16_t server_port) {
    return bench::loopback_method(name, std::move(hosts), to, {server_port});
}

}  // namespace

int main() {
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
    relay_test::relay_process relay;
    qor_test::web_proxy squid(qor_test::proxy_program::squid);
    const std::uint16_t port = relay.port();
    const connect_method direct = method("direct", {}, port, port);
    const connect_method tunnel = method("httpt-direct", {"127.0.0.1"}, port, port);
    const connect_method via_proxy = method(
        "httpt-proxy", {"127.0.0.1:" + std::to_string(port), "127.0.0.1"}, squid.port(), port);
    // Interleaved rounds, medians of the rates and of each round's ratios:
    // the machine is shared, and one round moves a lot.
    std::vector<double> direct_rates, tunnel_rates, proxy_rates, tunnel_ratios, proxy_ratios;
    for (int round = 0; round < rounds; ++round) {
        direct_rates.push_back(bench::session_throughput(port, direct));
        tunnel_rates.push_back(bench::session_throughput(port, tunnel));
        proxy_rates.push_back(bench::session_throughput(port, via_proxy));
        tunnel_ratios.push_back(tunnel_rates.back() / direct_rates.back());
        proxy_ratios.push_back(proxy_rates.back() / direct_rates.back());
        std::printf("round %d: direct %.1f MB/s, tunnel %.1f MB/s, through squid %.1f MB/s\n",
                    round + 1, direct_rates.back(), tunnel_rates.back(), proxy_rates.back());
    }
    std::printf("direct_tcp_mb_per_s: %.1f\n", bench::median_of(direct_rates));
    std::printf("tunnel_mb_per_s: %.1f\n", bench::median_of(tunnel_rates));
    std::printf("tunnel_via_proxy_mb_per_s: %.1f\n", bench::median_of(proxy_rates));
    std::printf("tunnel_vs_direct_ratio: %.3f\n", bench::median_of(tunnel_ratios));
    std::printf("tunnel_via_proxy_vs_direct_ratio: %.3f\n", bench::median_of(proxy_ratios));
    return 0;
}
