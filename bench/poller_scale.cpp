// Delivery latency of one event through the socket poller while 10 and while
// 5,000 idle sockets are registered with it: the time from a byte written to
// a watched socket's peer to its owner's call, median of many round trips,
// and of several rounds.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bench/paired_rounds.h"
#include "core/init.h"
#include "rpt/poller.h"

namespace {

constexpr int round_trips = 3000;
constexpr int rounds = 9;

struct socket_pair {
    int ends[2];
};

socket_pair new_pair() {
    socket_pair pair{};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.ends) != 0) {
        throw std::runtime_error("socketpair failed");
    }
    return pair;
}

// Drains its socket and raises a flag that the measuring thread spins on.
class signalling_owner : public rptModuleSink {
public:
    void event(int handle) override {
        char byte;
        while (recv(handle, &byte, 1, MSG_DONTWAIT) > 0) {
        }
        called.store(true, std::memory_order_release);
    }
    std::atomic<bool> called{false};
};

class idle_owner : public rptModuleSink {
public:
    void event(int) override {}
};

// Median nanoseconds from a write to the owner's call, with `idle` other
// sockets registered.
double median_latency_ns(int idle) {
    rptModule poller;
    poller.detach();
    std::vector<socket_pair> pairs;
    idle_owner quiet;
    for (int i = 0; i < idle; ++i) {
        pairs.push_back(new_pair());
        poller.add(pairs.back().ends[0], &quiet, 0);
    }
    const socket_pair ping = new_pair();
    signalling_owner owner;
    poller.add(ping.ends[0], &owner, 0);

    std::vector<double> samples;
    samples.reserve(round_trips);
    for (int i = 0; i < round_trips; ++i) {
        owner.called.store(false);
        const auto start = std::chrono::steady_clock::now();
        if (::write(ping.ends[1], "!", 1) != 1) throw std::runtime_error("write failed");
        while (!owner.called.load(std::memory_order_acquire)) {
        }
        samples.push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count());
    }

    poller.remove(ping.ends[0]);
    ::close(ping.ends[0]);
    ::close(ping.ends[1]);
    for (const socket_pair& pair : pairs) {
        poller.remove(pair.ends[0]);
        ::close(pair.ends[0]);
        ::close(pair.ends[1]);
    }
    return bench::median_of(std::move(samples));
}

void raise_descriptor_limit(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main() {
    mirn::init();
    // Each idle socket is one end of a pair: two descriptors.
    raise_descriptor_limit(2 * 5000 + 100);
    // Rounds alternate the two sizes, so that a burst of load on the machine
    // falls on both; each figure is the median of the rounds' medians.
    std::vector<double> small_rounds;
    std::vector<double> large_rounds;
    for (int r = 0; r < rounds; ++r) {
        small_rounds.push_back(median_latency_ns(10));
        large_rounds.push_back(median_latency_ns(5000));
    }
    const double small = bench::median_of(small_rounds);
    const double large = bench::median_of(large_rounds);
    std::printf("poller_latency_10_us: %.1f\n", small / 1000);
    std::printf("poller_latency_5000_us: %.1f\n", large / 1000);
    std::printf("poller_5000_vs_10_ratio: %.2f\n", large / small);
    return 0;
}
