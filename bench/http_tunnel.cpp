// Session throughput through the real relay over the HTTP tunnel, straight
// to the relay and through a real squid, next to a plain TCP connection to
// the same relay, in the same run: a desk connected by the way measured
// sends a block of bytes through its session pipe to a client on plain TCP,
// then the client sends as much back (so the tunnel's POSTs and its GET
// answers both count).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_rounds.h"
#include "core/init.h"
#include "core/packet.h"
#include "rpt/network.h"
#include "tests/app/web_proxy.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"

namespace {

constexpr std::size_t total_bytes = std::size_t{48} << 20;
constexpr std::size_t block = 64 * 1024;
// Bytes sent but not yet received may not exceed this: a paced sender, as
// the safe channel's window keeps the program's.
constexpr std::size_t in_flight = 4u << 20;
constexpr int rounds = 5;

using clock_type = std::chrono::steady_clock;

// Waits until `to` has received `wanted` bytes since `before`, or gives up
// (a benchmark of a session that broke would otherwise wait for ever).
void wait_for(relay_test::relay_client& to, std::size_t before, std::size_t wanted) {
    constexpr auto stall_limit = std::chrono::seconds(30);
    std::size_t seen = to.stream_size() - before;
    auto progress = clock_type::now();
    while (seen < wanted) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::size_t now_seen = to.stream_size() - before;
        if (now_seen != seen) {
            seen = now_seen;
            progress = clock_type::now();
        } else if (clock_type::now() - progress > stall_limit) {
            std::fprintf(stderr, "http_tunnel: the session stalled at %zu of %zu bytes\n", seen,
                         wanted);
            std::exit(1);
        }
    }
}

void pump(relay_test::relay_client& from, relay_test::relay_client& to) {
    const std::string bytes(block, 'q');
    const std::size_t before = to.stream_size();
    for (std::size_t sent = 0; sent < total_bytes; sent += block) {
        from.send_stream(bytes);
        if (sent + block > in_flight) wait_for(to, before, sent + block - in_flight);
    }
    wait_for(to, before, total_bytes);
}

// MB/s of both directions of one session whose desk connects by `method`.
double throughput(std::uint16_t relay_port, const connect_method& method) {
    relay_test::relay_client desk(method);
    relay_test::relay_client client(relay_port);
    const relay_test::created_session session = desk.create();
    client.call(30, {std::to_string(session.number), "", ""});
    desk.handshake(-1, session.id, session.key);
    client.handshake(session.number, "", "");
    const auto start = clock_type::now();
    pump(desk, client);
    pump(client, desk);
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    return 2.0 * total_bytes / seconds / 1e6;
}

connect_method method(const char* name, std::vector<std::string> hosts, std::uint16_t to,
                      std::uint16_t server_port) {
    connect_method made;
    made.name = name;
    made.hosts = std::move(hosts);
    made.addresses = {ip_endpoint{0x7F000001, to}};
    made.ports = {server_port};
    return made;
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
        direct_rates.push_back(throughput(port, direct));
        tunnel_rates.push_back(throughput(port, tunnel));
        proxy_rates.push_back(throughput(port, via_proxy));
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
