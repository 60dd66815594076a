// Session throughput through the real relay over the system HTTP stack
// ("wininet-http": libcurl's GETs and POSTs to the relay's web port) next to
// a plain TCP connection to the same relay, in the same run
// (bench/relay_throughput.h).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/paired_rounds.h"
#include "bench/relay_throughput.h"
#include "core/init.h"
#include "rpt/network.h"
#include "tests/relay/relay_process.h"

namespace {

constexpr int rounds = 5;

}  // namespace

int main() {
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
    // Straight to the relay, whatever proxy the environment names.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        ::unsetenv(name);
    }
    relay_test::relay_process relay;
    const std::uint16_t port = relay.port();
    const connect_method direct = bench::loopback_method("direct", {}, port, {port});
    // The relay's plain port answers the tunnel requests as its web port.
    const connect_method system_http =
        bench::loopback_method("wininet-http", {"127.0.0.1", "127.0.0.1", ""}, port, {port, port});
    // Interleaved rounds, medians of the rates and of each round's ratios:
    // the machine is shared, and one round moves a lot.
    std::vector<double> direct_rates, curl_rates, ratios;
    for (int round = 0; round < rounds; ++round) {
        direct_rates.push_back(bench::session_throughput(port, direct));
        curl_rates.push_back(bench::session_throughput(port, system_http));
        ratios.push_back(curl_rates.back() / direct_rates.back());
        std::printf("round %d: direct %.1f MB/s, system HTTP stack %.1f MB/s\n", round + 1,
                    direct_rates.back(), curl_rates.back());
    }
    std::printf("direct_tcp_mb_per_s: %.1f\n", bench::median_of(direct_rates));
    std::printf("curl_tunnel_mb_per_s: %.1f\n", bench::median_of(curl_rates));
    std::printf("curl_tunnel_vs_direct_ratio: %.3f\n", bench::median_of(ratios));
    return 0;
}
