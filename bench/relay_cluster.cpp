// Session set-ups per second through three real relays that share their
// sessions in a real redis-server, next to one real relay that keeps them
// in memory, in the same run. A set-up: a desk connects, creates a session
// (call 11), hands its stream over (the handshake), a client connects, joins
// by the session number (call 30) and hands its stream over until the two
// streams are one pipe, and the desk ends the session (call 22). In the
// cluster the desk takes the relays in turn, and the client reaches each
// relay in turn too, so two set-ups in three cross relays. Two clusters on
// the one Redis: in one, that client is sent to the desk's relay by the
// handshake answer and joins there (cross_relay = redirect); in the other
// its relay forwards its stream to the desk's (cross_relay = forward).
// Workers run set-ups side by side, as many desks and clients do. Last, the
// throughput of one session whose client's stream is forwarded, next to one
// whose two sides are at the same relay.
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_rounds.h"
#include "bench/relay_throughput.h"
#include "core/init.h"
#include "relay/relay_config.h"
#include "rpt/network.h"
#include "tests/relay/redis_process.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"

namespace {

constexpr int rounds = 5;
constexpr int workers = 4;
constexpr int setups_per_worker = 60;

using clock_type = std::chrono::steady_clock;
using relay_test::relay_client;
using outcome = mirn::session_verdict::outcome;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

std::uint16_t port_of(const std::string& location) {
    return static_cast<std::uint16_t>(std::stoi(location.substr(location.rfind(':') + 1)));
}

// One set-up; returns the milliseconds from the client's connection to its
// joined stream, and whether the client crossed relays.
std::pair<double, bool> set_up(std::uint16_t desk_port, std::uint16_t client_port) {
    relay_client desk(desk_port);
    const relay_test::created_session session = desk.create();
    if (desk.handshake(-1, session.id, session.key) != outcome::joined) fail("desk refused");
    const std::string number = std::to_string(session.number);
    const auto start = clock_type::now();
    relay_client client(client_port);
    if (client.call(30, {number, "", ""}).status != 2) fail("join refused");
    outcome result = client.handshake(session.number, "", "");
    // The client's stream at the desk's relay; it must outlive the end of
    // the session, as the first one does: a side that leaves takes its
    // partner's connection with it.
    std::unique_ptr<relay_client> there;
    if (result == outcome::redirected) {
        there = std::make_unique<relay_client>(port_of(client.redirected_to()));
        if (there->call(30, {number, "", ""}).status != 2) fail("join at the desk's relay refused");
        result = there->handshake(session.number, "", "");
    }
    // Forwarded: joined at once at a relay that is not the desk's.
    const bool crossed = there != nullptr || desk_port != client_port;
    if (result != outcome::joined) fail("the client's stream was refused");
    const double join_ms = ms_since(start);
    if (desk.call(22).status != 2) fail("the session could not be ended");
    return {join_ms, crossed};
}

struct round_result {
    std::string error;  // why a set-up failed; empty when all succeeded
    double seconds = 0;
    std::vector<double> cross_join_ms;
    std::vector<double> same_join_ms;
};

// `crossing`: the client reaches each relay in turn; otherwise always the
// desk's relay (what Redis alone costs, without redirects).
round_result run_round(const std::vector<std::uint16_t>& ports, bool crossing = true) {
    const std::size_t n = ports.size();
    std::vector<round_result> parts(workers);
    const auto start = clock_type::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            try {
                for (int i = 0; i < setups_per_worker; ++i) {
                    const std::size_t k = static_cast<std::size_t>(w * setups_per_worker + i);
                    const auto [ms, crossed] =
                        set_up(ports[k % n], ports[crossing ? (k + k / n) % n : k % n]);
                    (crossed ? parts[w].cross_join_ms : parts[w].same_join_ms).push_back(ms);
                }
            } catch (const std::exception& e) {
                parts[w].error = e.what();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    round_result all;
    all.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    for (const auto& part : parts) {
        if (!part.error.empty()) all.error = part.error;
        all.cross_join_ms.insert(all.cross_join_ms.end(), part.cross_join_ms.begin(),
                                 part.cross_join_ms.end());
        all.same_join_ms.insert(all.same_join_ms.end(), part.same_join_ms.begin(),
                                part.same_join_ms.end());
    }
    return all;
}

// Three relays on `redis` with `settings` each.
class cluster {
public:
    cluster(const relay_test::redis_process& redis, const std::string& settings) {
        for (int i = 0; i < 3; ++i) {
            const std::uint16_t port = relay_test::free_loopback_port();
            relays_.push_back(std::make_unique<relay_test::relay_process>(
                redis.setting() + "public_address = 127.0.0.1:" + std::to_string(port) + "\n" +
                    settings,
                relay_test::settings_from::file, port));
            ports_.push_back(port);
        }
        for (const auto& relay : relays_) {
            for (int i = 0; i < 800 && !relay->logged("redis: connected to"); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
    }
    const std::vector<std::uint16_t>& ports() const { return ports_; }
    void print_logs() const {
        for (const auto& relay : relays_) {
            std::fprintf(stderr, "== a relay of three\n%s\n", relay->log_text().c_str());
        }
    }

private:
    std::vector<std::unique_ptr<relay_test::relay_process>> relays_;
    std::vector<std::uint16_t> ports_;
};

// The set-up rates and join times of one way of crossing relays.
struct crossing_figures {
    std::vector<double> ratios;   // set-ups per second against one relay's
    std::vector<double> cross_ms;
    std::vector<double> same_ms;

    void add(const round_result& result, double single_rate) {
        ratios.push_back(workers * setups_per_worker / result.seconds / single_rate);
        cross_ms.push_back(bench::median_of(result.cross_join_ms));
        same_ms.push_back(bench::median_of(result.same_join_ms));
    }
};

connect_method direct_to(std::uint16_t port) {
    return bench::loopback_method("direct", {}, port, {port});
}

}  // namespace

int main() {
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
    relay_test::relay_process single;
    relay_test::redis_process redis;
    const cluster redirecting(redis, "cross_relay = redirect\n");
    const cluster forwarding(redis, "cross_relay = forward\nrelay_secret = bench\n");
    const int setups = workers * setups_per_worker;
    std::vector<double> single_rates, direct_ratios, local_mb_s, forwarded_mb_s, pipe_ratios;
    crossing_figures redirect, forward;
    for (int round = 0; round < rounds; ++round) {
        const round_result alone = run_round({single.port()});
        const round_result redirected = run_round(redirecting.ports());
        const round_result forwarded = run_round(forwarding.ports());
        const round_result direct = run_round(redirecting.ports(), false);
        for (const auto* result : {&alone, &redirected, &forwarded, &direct}) {
            if (result->error.empty()) continue;
            std::fprintf(stderr, "relay_cluster: a set-up failed: %s\n== one relay\n%s\n",
                         result->error.c_str(), single.log_text().c_str());
            redirecting.print_logs();
            forwarding.print_logs();
            return 1;
        }
        single_rates.push_back(setups / alone.seconds);
        redirect.add(redirected, single_rates.back());
        forward.add(forwarded, single_rates.back());
        direct_ratios.push_back(setups / direct.seconds / single_rates.back());
        // A session within one relay, and one whose client's stream is forwarded.
        const std::uint16_t desks_relay = forwarding.ports()[0];
        local_mb_s.push_back(bench::session_throughput(desks_relay, direct_to(desks_relay)));
        forwarded_mb_s.push_back(
            bench::session_throughput(forwarding.ports()[1], direct_to(desks_relay)));
        pipe_ratios.push_back(forwarded_mb_s.back() / local_mb_s.back());
        std::printf("round %d: one relay %.0f set-ups/s; three relays redirecting %.0f set-ups/s "
                    "(client join at the desk's relay %.1f ms, at another relay %.1f ms), "
                    "forwarding %.0f set-ups/s (%.1f ms, %.1f ms); three relays with every "
                    "client at the desk's relay %.0f set-ups/s; a local pipe %.0f MB/s, a "
                    "forwarded one %.0f MB/s\n",
                    round + 1, single_rates.back(), setups / redirected.seconds,
                    redirect.same_ms.back(), redirect.cross_ms.back(), setups / forwarded.seconds,
                    forward.same_ms.back(), forward.cross_ms.back(), setups / direct.seconds,
                    local_mb_s.back(), forwarded_mb_s.back());
    }
    const bool forward_default =
        relay::relay_config{}.cross_relay == relay::cross_relay_mode::forward;
    const crossing_figures& chosen = forward_default ? forward : redirect;
    std::printf("cross_relay_default: %s\n", forward_default ? "forward" : "redirect");
    std::printf("single_relay_setups_per_s: %.0f\n", bench::median_of(single_rates));
    std::printf("same_relay_join_ms: %.2f\n", bench::median_of(chosen.same_ms));
    // Without crossing: what sharing the sessions in Redis costs by itself.
    std::printf("cluster_no_redirect_vs_single_ratio: %.3f\n", bench::median_of(direct_ratios));
    std::printf("local_pipe_mb_per_s: %.1f\n", bench::median_of(local_mb_s));
    std::printf("forwarded_pipe_mb_per_s: %.1f\n", bench::median_of(forwarded_mb_s));
    std::printf("forwarded_vs_local_pipe_ratio: %.3f\n", bench::median_of(pipe_ratios));
    std::printf("cross_relay_redirect_join_ms: %.2f\n", bench::median_of(redirect.cross_ms));
    std::printf("cross_relay_forward_join_ms: %.2f\n", bench::median_of(forward.cross_ms));
    std::printf("cross_relay_join_ms: %.2f\n", bench::median_of(chosen.cross_ms));
    std::printf("cluster_redirect_setups_vs_single_ratio: %.3f\n",
                bench::median_of(redirect.ratios));
    std::printf("cluster_forward_setups_vs_single_ratio: %.3f\n", bench::median_of(forward.ratios));
    std::printf("cluster_setups_vs_single_ratio: %.3f\n", bench::median_of(chosen.ratios));
    return 0;
}
