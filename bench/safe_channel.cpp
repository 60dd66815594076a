// Two safe channels joined by loopback TCP (rptSocket), next to raw loopback
// TCP: bulk throughput, the latency of a prioritised channel while another is
// saturated, the time to resume after a break, and the memory retained while
// the peer acknowledges nothing. The desk side and the baseline's receiver run
// in a child process (bench/peer_process.h); the client side sends.
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/object.h"
#include "core/packet.h"
#include "core/packet_frame.h"
#include "rpt/channel.h"
#include "rpt/rpt_socket.h"
#include "rpt/safe_channel.h"
#include "rpt/safe_channel_messages.h"
#include "rpt/socket.h"
#include "paired_rounds.h"
#include "peer_process.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

enum command : char {
    raw_bulk = 'r',
    receive_bulk = 'b',
    time_priority = 'p',
    time_resume = 'm',
};
constexpr char done = 'd';
constexpr char finish = 'f';
constexpr char arm = 'a';

constexpr std::size_t bulk_bytes = 256u << 20;
constexpr int bulk_rounds = 5;
constexpr std::size_t bulk_packet = 64u << 10;
constexpr int bulk_channel = 5;
constexpr int probe_channel = 9;
constexpr int probes = 300;

// Makes each transport of one side: the client side (parent) takes the
// connections the desk side (child) makes.
class socket_factory : public rptChannelFactory {
public:
    using connector = std::function<mirn::object<mirn::socket>()>;
    explicit socket_factory(connector connect) : connect_(std::move(connect)) {}

    mirn::object<rptChannel> get_channel(mirn::object<rptChannelSink> sink) override {
        mirn::object<mirn::socket> socket = connect_();
        {
            std::lock_guard guard(lock_);
            current_ = socket;
        }
        mirn::object<rptChannel> channel(new rptChannel(std::move(sink)));
        // Owned through its most derived type: the poller's handle to its
        // rptModuleSink part then shares the count.
        mirn::object<rptSocket> transport(new rptSocket);
        transport->start(channel, socket);
        channel->attach(transport);
        return channel;
    }

    // Breaks the current connection under both transports, as the network would.
    void break_now() {
        mirn::object<mirn::socket> s;
        {
            std::lock_guard guard(lock_);
            s = current_;
        }
        if (s) ::shutdown(s->handle(), SHUT_RDWR);
    }

private:
    const connector connect_;
    std::mutex lock_;
    mirn::object<mirn::socket> current_;
};

// Counts what arrives and when; reconnects at once after a loss.
class bench_app : public rptSafeChannelSink {
public:
    void raw_received(const std::string&) override {}
    void packet_received(int channel, const std::string& data) override {
        if (channel == bulk_channel) bulk_bytes_received += data.size();
        ++packets;
        if (channel == probe_channel && data.size() >= 8) {
            std::int64_t sent_ns = 0;
            std::memcpy(&sent_ns, data.data(), 8);
            const auto now_ns = clock_type::now().time_since_epoch().count();
            std::lock_guard guard(lock_);
            latencies_ms.push_back((now_ns - sent_ns) / 1e6);
        }
        last_packet_at = clock_type::now().time_since_epoch().count();
    }
    void channel_status(const std::string& status) override {
        rptSafeChannel* channel = target;
        if ((status == "broken" || status == "connect_failed") && channel) channel->reconnect();
    }
    void ready() override {}

    std::size_t latency_count() {
        std::lock_guard guard(lock_);
        return latencies_ms.size();
    }

    std::atomic<std::uint64_t> bulk_bytes_received{0};
    std::atomic<std::uint64_t> packets{0};
    std::atomic<std::int64_t> last_packet_at{0};
    std::atomic<rptSafeChannel*> target{nullptr};
    std::mutex lock_;
    std::vector<double> latencies_ms;
};

// One side's safe channel over connections to the other process. The client
// side sends the initial message; the desk side waits for it.
struct side {
    mirn::object<bench_app> app{new bench_app};
    mirn::object<socket_factory> factory;
    mirn::object<rptSafeChannel> channel{new rptSafeChannel(-2, app)};

    side(bool is_client, socket_factory::connector connect)
        : factory(new socket_factory(std::move(connect))) {
        app->target = channel.raw();
        channel->start(factory, is_client, -1, is_client ? "version 3.0.4" : "");
        if (is_client) return;
        while (app->packets < 1) std::this_thread::sleep_for(1ms);
    }
    ~side() {
        app->target = nullptr;
        channel->stop(0);
        channel->wait_thread_end(30000);
    }
    side(const side&) = delete;
    side& operator=(const side&) = delete;
};

// Both processes end a phase together: with reconnection off on both sides
// first, so that neither makes a connection that the next phase would take.
void end_phase(bench::pipe_link& link, std::unique_ptr<side>& mine, bool is_client) {
    mine->app->target = nullptr;
    if (is_client) {
        link.put(finish);
        if (link.get<char>() != done) throw std::runtime_error("unexpected answer");
        mine.reset();
        return;
    }
    if (link.get<char>() != finish) throw std::runtime_error("unexpected command");
    mine.reset();
    link.put(done);
}

// ---- the child: the desk side and the baseline's receiver ----

// Runs the desk side of one phase: `measure` answers the parent's questions.
template <class Measure>
void desk_phase(bench::peer_end& end, Measure measure) {
    auto desk = std::make_unique<side>(false, [&end] { return end.connect(); });
    end.link().put(done);  // connected, the initial message has arrived
    measure(*desk->app);
    end_phase(end.link(), desk, false);
}

void serve(bench::peer_end& end) {
    bench::pipe_link& link = end.link();
    while (const std::optional<char> next = link.try_get<char>()) {
        switch (*next) {
        case raw_bulk: bench::receive_raw(end, bulk_bytes, 1 << 16, done); break;
        case receive_bulk:
            desk_phase(end, [&](bench_app& app) {
                while (app.bulk_bytes_received < bulk_bytes) std::this_thread::sleep_for(100us);
                link.put(done);
            });
            break;
        case time_priority:
            desk_phase(end, [&](bench_app& app) {
                while (app.latency_count() < probes) std::this_thread::sleep_for(100us);
                std::lock_guard guard(app.lock_);
                link.put_doubles(app.latencies_ms);
            });
            break;
        case time_resume:
            desk_phase(end, [&](bench_app& app) {
                // Each round: armed before the break, then told when it came.
                while (link.get<char>() == arm) {
                    const std::uint64_t before = app.packets;
                    link.put(done);
                    const auto broke_ns = link.get<std::int64_t>();
                    const auto broke = clock_type::time_point(clock_type::duration(broke_ns));
                    while (app.last_packet_at < broke_ns || app.packets == before) {
                        std::this_thread::sleep_for(50us);
                        if (ms_since(broke) > 10000) break;
                    }
                    link.put(ms_since(broke));
                }
            });
            break;
        default: throw std::runtime_error("unknown command");
        }
    }
}

// ---- the parent: the client side, which sends ----

// Starts a phase: the desk side in the child, the client side here.
std::unique_ptr<side> client_phase(bench::peer_process& peer, command phase) {
    peer.link().put(phase);
    auto client = std::make_unique<side>(true, [&peer] { return peer.accept(); });
    if (peer.link().get<char>() != done) throw std::runtime_error("unexpected answer");
    return client;
}

double safe_channel_seconds(bench::peer_process& peer) {
    std::unique_ptr<side> client = client_phase(peer, receive_bulk);
    rptSafeChannel& channel = *client->channel;
    const std::string packet(bulk_packet, 'b');
    const auto start = clock_type::now();
    for (std::size_t sent = 0; sent < bulk_bytes; sent += bulk_packet) {
        while (channel.queued_bytes() > (4u << 20)) std::this_thread::sleep_for(100us);
        channel.send(bulk_channel, packet);
    }
    if (peer.link().get<char>() != done) throw std::runtime_error("unexpected answer");
    const double seconds = ms_since(start) / 1000;
    end_phase(peer.link(), client, true);
    return seconds;
}

double raw_tcp_seconds(bench::peer_process& peer) {
    const std::string packet(bulk_packet, 'b');
    return bench::send_raw_seconds(peer, raw_bulk, packet, bulk_bytes, done);
}

double priority_latency_p99_ms(bench::peer_process& peer) {
    std::unique_ptr<side> client = client_phase(peer, time_priority);
    rptSafeChannel& channel = *client->channel;
    channel.set_priority(1, probe_channel);
    std::atomic<bool> saturating{true};
    std::thread bulk([&] {
        const std::string packet(bulk_packet, 's');
        while (saturating) {
            if (channel.queued_bytes() < (2u << 20)) channel.send(bulk_channel, packet);
            else std::this_thread::sleep_for(200us);
        }
    });
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < probes; ++i) {
        std::string probe(64, 'p');
        const std::int64_t now_ns = clock_type::now().time_since_epoch().count();
        std::memcpy(probe.data(), &now_ns, 8);
        channel.send(probe_channel, probe);
        std::this_thread::sleep_for(3ms);
    }
    std::vector<double> l = peer.link().get_doubles();
    saturating = false;
    bulk.join();
    end_phase(peer.link(), client, true);
    std::sort(l.begin(), l.end());
    return l[l.size() * 99 / 100];
}

double resume_ms(bench::peer_process& peer) {
    std::unique_ptr<side> client = client_phase(peer, time_resume);
    rptSafeChannel& channel = *client->channel;
    std::vector<double> samples;
    for (int round = 0; round < 10; ++round) {
        // Packets in flight when the break comes are resent on the next transport.
        for (int i = 0; i < 64; ++i) channel.send(bulk_channel, std::string(16 * 1024, 'r'));
        peer.link().put(arm);
        if (peer.link().get<char>() != done) throw std::runtime_error("unexpected answer");
        client->factory->break_now();
        peer.link().put<std::int64_t>(clock_type::now().time_since_epoch().count());
        samples.push_back(peer.link().get<double>());
        while (channel.stats().retained_packets > 0 && channel.stats().queued_bytes > 0)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms);
    }
    peer.link().put(done);  // no more rounds
    end_phase(peer.link(), client, true);
    return bench::median_of(std::move(samples));
}

// A transport that takes everything and reports it sent.
class swallowing_transport : public rptTransport {
public:
    void send(const std::string&) override {
        if (sink_) sink_->ready();
    }
    void close() override { sink_.reset(); }
    void set_sink(mirn::object<rptTransportSink> sink) override { sink_ = std::move(sink); }

private:
    mirn::object<rptTransportSink> sink_;
};

std::size_t retained_bytes_max() {
    mirn::object<bench_app> app(new bench_app);
    mirn::object<rptSafeChannel> safe(new rptSafeChannel(-2, app));
    safe->prepare(true, -1, "");
    mirn::object<rptChannel> channel(new rptChannel(safe));
    mirn::object<rptTransport> transport(new swallowing_transport);
    transport->set_sink(channel);
    channel->attach(transport);
    safe->attach_channel(channel);
    // The desk answers the init and then acknowledges nothing.
    mirn::packet init = rpt::make_init(0, true);
    mirn::push(init, std::int32_t{-2});
    channel->received(mirn::packetize(init));
    std::size_t most = 0;
    for (int i = 0; i < 10000; ++i) {
        safe->send(5, std::string(1024, 'k'));
        safe->send_pending();
        most = std::max(most, safe->stats().retained_bytes);
    }
    channel->close();
    return most;
}

int run() {
    bench::peer_process peer(&serve);
    bench::start_library();
    // Interleaved rounds: the figures are medians (bench/paired_rounds.h).
    const bench::paired_result bulk = bench::run_paired_rounds(
        bulk_rounds, [&] { return raw_tcp_seconds(peer); },
        [&] { return safe_channel_seconds(peer); });
    const double p99 = priority_latency_p99_ms(peer);
    const double resume = resume_ms(peer);
    peer.finish();
    const std::size_t retained = retained_bytes_max();
    std::printf("raw_tcp_mb_per_s: %.1f\n", bulk_bytes / 1e6 / bulk.baseline_seconds);
    std::printf("safe_channel_mb_per_s: %.1f\n", bulk_bytes / 1e6 / bulk.ours_seconds);
    std::printf("safe_channel_vs_raw_ratio: %.3f\n", bulk.ratio);
    std::printf("priority_latency_p99_ms: %.2f\n", p99);
    std::printf("resume_ms: %.2f\n", resume);
    std::printf("retained_bytes_max: %zu\n", retained);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main() { std::_Exit(bench::run_reporting_failure(&run)); }
