// Bulk bytes through a pair of rptSockets on loopback (sent in chunks, the
// sender waiting for `ready` as a transport user does) next to the same bytes
// through a pair of plain blocking sockets, in the same run. The receiving
// end of both runs in a child process (bench/peer_process.h).
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/object.h"
#include "mux_bench_support.h"
#include "paired_rounds.h"
#include "peer_process.h"
#include "rpt/rpt_socket.h"
#include "rpt/socket.h"

namespace {

constexpr std::size_t total_bytes = std::size_t{512} << 20;
constexpr std::size_t send_chunk = 64 * 1024;
constexpr std::size_t receive_chunk = 16 * 1024;  // what rptSocket reads per event
constexpr int rounds = 7;

enum command : char { raw_bulk = 'r', receive_transport = 't' };
constexpr char done = 'd';

using mux_bench::seconds_since;

// Counts what arrives and what the transport reports as sendable.
class counting_sink : public rptTransportSink {
public:
    explicit counting_sink(bool wakes_on_ready) : wakes_on_ready_(wakes_on_ready) {}

    void received(const std::string& data) override {
        if ((received_ += data.size()) >= total_bytes) notify();
    }
    void broken() override {
        broken_ = true;
        notify();
    }
    void ready() override {
        // The receiver is told after every read as well; only a waiting
        // sender needs the wake-up.
        ++ready_;
        if (wakes_on_ready_) notify();
    }

    // Waits until `done` holds or the transport broke.
    template <class Done>
    void wait(Done done) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return done() || broken_.load(); });
    }

    std::atomic<std::size_t> received_{0};
    std::atomic<long> ready_{0};
    std::atomic<bool> broken_{false};

private:
    void notify() {
        std::lock_guard guard(lock_);
        changed_.notify_all();
    }

    const bool wakes_on_ready_;
    std::mutex lock_;
    std::condition_variable changed_;
};

// ---- the child: the receiving ends ----

void receive_through_transport(bench::peer_end& end) {
    mirn::object<counting_sink> sink(new counting_sink(false));
    mirn::object<rptSocket> receiver(new rptSocket);
    receiver->start(sink, end.connect());
    sink->wait([&] { return sink->received_.load() >= total_bytes; });
    receiver->close();
    if (sink->received_ < total_bytes) throw std::runtime_error("the rptSocket broke");
    end.link().put(done);
}

void serve(bench::peer_end& end) {
    while (const std::optional<char> next = end.link().try_get<char>()) {
        if (*next == raw_bulk) bench::receive_raw(end, total_bytes, receive_chunk, done);
        if (*next == receive_transport) receive_through_transport(end);
    }
}

// ---- the parent: the sending ends, timed until the child has everything ----

double transport_seconds(bench::peer_process& peer, const std::string& chunk) {
    peer.link().put(receive_transport);
    mirn::object<counting_sink> sender_sink(new counting_sink(true));
    mirn::object<rptSocket> sender(new rptSocket);
    sender->start(sender_sink, peer.accept());
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t sent = 0; sent < total_bytes && !sender_sink->broken_; sent += chunk.size()) {
        const long ready_before = sender_sink->ready_.load();
        sender->send(chunk);
        sender_sink->wait([&] { return sender_sink->ready_.load() > ready_before; });
    }
    if (peer.link().get<char>() != done) throw std::runtime_error("unexpected answer");
    const double seconds = seconds_since(start);
    sender->close();
    return seconds;
}

}  // namespace

int main() {
    bench::peer_process peer(&serve);
    bench::start_library();
    const std::string chunk(send_chunk, 'x');
    const bench::paired_result result = bench::run_paired_rounds(
        rounds,
        [&] { return bench::send_raw_seconds(peer, raw_bulk, chunk, total_bytes, done); },
        [&] { return transport_seconds(peer, chunk); });
    peer.finish();
    const double mib = static_cast<double>(total_bytes) / (1 << 20);
    std::printf("raw_blocking_MiB_per_s: %.0f\n", mib / result.baseline_seconds);
    std::printf("rpt_socket_MiB_per_s: %.0f\n", mib / result.ours_seconds);
    std::printf("socket_vs_raw_ratio: %.2f\n", result.ratio);
    return 0;
}
