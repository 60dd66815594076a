// Bulk bytes through a pair of rptSockets on loopback (sent in chunks, the
// sender waiting for `ready` as a transport user does) next to the same bytes
// through a pair of plain blocking sockets, in the same run.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "core/init.h"
#include "core/object.h"
#include "rpt/network.h"
#include "rpt/rpt_socket.h"
#include "rpt/socket.h"
#include "mux_bench_support.h"

namespace {

constexpr std::size_t total_bytes = std::size_t{512} << 20;
constexpr std::size_t send_chunk = 64 * 1024;
constexpr std::size_t receive_chunk = 16 * 1024;  // what rptSocket reads per event
constexpr int rounds = 5;

using mux_bench::connection;
using mux_bench::loopback_connection;
using mux_bench::seconds_since;

// The baseline: one thread writes with blocking send, this one reads.
double raw_seconds(const std::string& chunk) {
    connection c = loopback_connection();
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        for (std::size_t sent = 0; sent < total_bytes; sent += chunk.size()) {
            std::size_t off = 0;
            while (off < chunk.size()) {
                const long n = ::send(c.client->handle(), chunk.data() + off, chunk.size() - off,
                                      MSG_NOSIGNAL);
                if (n <= 0) return;
                off += static_cast<std::size_t>(n);
            }
        }
    });
    std::string buffer(receive_chunk, '\0');
    std::size_t received = 0;
    while (received < total_bytes) {
        const long n = ::recv(c.server->handle(), buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        received += static_cast<std::size_t>(n);
    }
    sender.join();
    return seconds_since(start);
}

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

double transport_seconds(const std::string& chunk) {
    connection c = loopback_connection();
    mirn::object<counting_sink> sender_sink(new counting_sink(true));
    mirn::object<counting_sink> receiver_sink(new counting_sink(false));
    mirn::object<rptSocket> sender(new rptSocket);
    mirn::object<rptSocket> receiver(new rptSocket);
    sender->start(sender_sink, c.client);
    receiver->start(receiver_sink, c.server);

    const auto start = std::chrono::steady_clock::now();
    for (std::size_t sent = 0; sent < total_bytes && !sender_sink->broken_; sent += chunk.size()) {
        const long ready_before = sender_sink->ready_.load();
        sender->send(chunk);
        sender_sink->wait([&] { return sender_sink->ready_.load() > ready_before; });
    }
    receiver_sink->wait([&] { return receiver_sink->received_.load() >= total_bytes; });
    const double seconds = seconds_since(start);
    sender->close();
    receiver->close();
    return seconds;
}

}  // namespace

int main() {
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
    const std::string chunk(send_chunk, 'x');
    double raw_best = 1e9;
    double ours_best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        raw_best = std::min(raw_best, raw_seconds(chunk));
        ours_best = std::min(ours_best, transport_seconds(chunk));
    }
    const double mib = static_cast<double>(total_bytes) / (1 << 20);
    std::printf("raw_blocking_MiB_per_s: %.0f\n", mib / raw_best);
    std::printf("rpt_socket_MiB_per_s: %.0f\n", mib / ours_best);
    std::printf("socket_vs_raw_ratio: %.2f\n", raw_best / ours_best);
    return 0;
}
