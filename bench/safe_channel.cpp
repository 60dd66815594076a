// Two safe channels joined by loopback TCP (rptSocket), next to raw loopback
// TCP: bulk throughput, the latency of a prioritised channel while another is
// saturated, the time to resume after a break, and the memory retained while
// the peer acknowledges nothing.
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/init.h"
#include "core/library_lock.h"
#include "core/object.h"
#include "core/packet.h"
#include "core/packet_frame.h"
#include "rpt/channel.h"
#include "rpt/network.h"
#include "rpt/rpt_socket.h"
#include "rpt/safe_channel.h"
#include "rpt/safe_channel_messages.h"
#include "rpt/socket.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Joins the two sides' factories with fresh loopback connections.
class socket_relay {
public:
    socket_relay() : listener_(new mirn::socket(mirn::socket_kind::stream, INADDR_LOOPBACK, 0)) {
        listener_->listen(8);
    }

    // The socket of `side` on a connection shared with the other side.
    mirn::object<mirn::socket> join(int side) {
        std::unique_lock guard(lock_);
        const std::uint64_t round = ++joins_[side];
        if (joins_[1 - side] < round) {
            // The first side of a round makes the connection for both.
            mirn::object<mirn::socket> client(
                new mirn::socket(mirn::socket_kind::stream, INADDR_LOOPBACK, listener_->local_port()));
            client->connect(5);
            mirn::object<mirn::socket> server = listener_->accept();
            pending_[0] = client;
            pending_[1] = server;
        }
        joined_.notify_all();
        joined_.wait_for(guard, 10s, [&] { return joins_[1 - side] >= round; });
        socket_of_[side] = pending_[side];
        return socket_of_[side];
    }

    mirn::object<mirn::socket> raw_socket(int side) {
        std::lock_guard guard(lock_);
        return socket_of_[side];
    }

    // Breaks the current connection under both transports, as the network would.
    void break_now() {
        mirn::object<mirn::socket> s = raw_socket(0);
        if (s) ::shutdown(s->handle(), SHUT_RDWR);
    }

private:
    mirn::object<mirn::socket> listener_;
    std::mutex lock_;
    std::condition_variable joined_;
    std::uint64_t joins_[2] = {0, 0};
    mirn::object<mirn::socket> pending_[2];
    mirn::object<mirn::socket> socket_of_[2];
};

class socket_factory : public rptChannelFactory {
public:
    socket_factory(socket_relay& relay, int side) : relay_(relay), side_(side) {}
    mirn::object<rptChannel> get_channel(mirn::object<rptChannelSink> sink) override {
        mirn::object<mirn::socket> socket = relay_.join(side_);
        mirn::object<rptChannel> channel(new rptChannel(std::move(sink)));
        // Owned through its most derived type: the poller's handle to its
        // rptModuleSink part then shares the count.
        mirn::object<rptSocket> transport(new rptSocket);
        transport->start(channel, socket);
        channel->attach(transport);
        return channel;
    }

private:
    socket_relay& relay_;
    const int side_;
};

// Counts what arrives and when; reconnects at once after a loss.
class bench_app : public rptSafeChannelSink {
public:
    void raw_received(const std::string&) override {}
    void packet_received(int channel, const std::string& data) override {
        bytes += data.size();
        ++packets;
        if (channel == 9 && data.size() >= 8) {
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

    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::uint64_t> packets{0};
    std::atomic<std::int64_t> last_packet_at{0};
    std::atomic<rptSafeChannel*> target{nullptr};
    std::mutex lock_;
    std::vector<double> latencies_ms;
};

struct pair_of_channels {
    socket_relay relay;
    mirn::object<bench_app> apps[2] = {mirn::object<bench_app>(new bench_app),
                                       mirn::object<bench_app>(new bench_app)};
    mirn::object<rptSafeChannel> channels[2];

    pair_of_channels() {
        for (int s = 0; s < 2; ++s) {
            channels[s] = mirn::object<rptSafeChannel>(new rptSafeChannel(-2, apps[s]));
            apps[s]->target = channels[s].raw();
        }
        channels[1]->start(mirn::object<rptChannelFactory>(new socket_factory(relay, 1)), false, -1, "");
        channels[0]->start(mirn::object<rptChannelFactory>(new socket_factory(relay, 0)), true, -1,
                           "version 3.0.4");
        while (apps[1]->packets < 1) std::this_thread::sleep_for(1ms);
    }
    ~pair_of_channels() {
        for (int s = 0; s < 2; ++s) {
            apps[s]->target = nullptr;
            channels[s]->stop(0);
            channels[s]->wait_thread_end(30000);
        }
    }
};

constexpr std::size_t bulk_bytes = 256u << 20;
constexpr std::size_t bulk_packet = 64u << 10;

double safe_channel_mb_per_s() {
    pair_of_channels pair;
    const std::string packet(bulk_packet, 'b');
    const std::uint64_t start_bytes = pair.apps[1]->bytes;
    const auto start = clock_type::now();
    for (std::size_t sent = 0; sent < bulk_bytes; sent += bulk_packet) {
        while (pair.channels[0]->stats().queued_bytes > (4u << 20)) std::this_thread::sleep_for(100us);
        pair.channels[0]->send(5, packet);
    }
    while (pair.apps[1]->bytes - start_bytes < bulk_bytes) std::this_thread::sleep_for(100us);
    return bulk_bytes / 1e6 / (ms_since(start) / 1000);
}

double raw_tcp_mb_per_s() {
    mirn::object<mirn::socket> listener(new mirn::socket(mirn::socket_kind::stream, INADDR_LOOPBACK, 0));
    listener->listen(1);
    mirn::object<mirn::socket> client(
        new mirn::socket(mirn::socket_kind::stream, INADDR_LOOPBACK, listener->local_port()));
    client->connect(5);
    mirn::object<mirn::socket> server = listener->accept();
    const auto start = clock_type::now();
    std::thread reader([&] {
        std::vector<char> buffer(1 << 16);
        std::size_t got = 0;
        while (got < bulk_bytes) {
            const ssize_t n = ::recv(server->handle(), buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    });
    const std::string packet(bulk_packet, 'b');
    for (std::size_t sent = 0; sent < bulk_bytes;) {
        const ssize_t n = ::send(client->handle(), packet.data(), packet.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    reader.join();
    return bulk_bytes / 1e6 / (ms_since(start) / 1000);
}

double priority_latency_p99_ms() {
    pair_of_channels pair;
    pair.channels[0]->set_priority(1, 9);
    std::atomic<bool> saturating{true};
    std::thread bulk([&] {
        const std::string packet(bulk_packet, 's');
        while (saturating) {
            if (pair.channels[0]->stats().queued_bytes < (2u << 20)) pair.channels[0]->send(5, packet);
            else std::this_thread::sleep_for(200us);
        }
    });
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 300; ++i) {
        std::string probe(64, 'p');
        const std::int64_t now_ns = clock_type::now().time_since_epoch().count();
        std::memcpy(probe.data(), &now_ns, 8);
        pair.channels[0]->send(9, probe);
        std::this_thread::sleep_for(3ms);
    }
    while (true) {
        std::lock_guard guard(pair.apps[1]->lock_);
        if (pair.apps[1]->latencies_ms.size() >= 300) break;
    }
    saturating = false;
    bulk.join();
    std::vector<double> l = pair.apps[1]->latencies_ms;
    std::sort(l.begin(), l.end());
    return l[l.size() * 99 / 100];
}

double resume_ms() {
    pair_of_channels pair;
    std::vector<double> samples;
    for (int round = 0; round < 10; ++round) {
        // Packets in flight when the break comes are resent on the next transport.
        for (int i = 0; i < 64; ++i) pair.channels[0]->send(5, std::string(16 * 1024, 'r'));
        const std::uint64_t before = pair.apps[1]->packets;
        pair.relay.break_now();
        const auto broke = clock_type::now();
        const std::int64_t broke_ns = broke.time_since_epoch().count();
        while (pair.apps[1]->last_packet_at < broke_ns || pair.apps[1]->packets == before) {
            std::this_thread::sleep_for(50us);
            if (ms_since(broke) > 10000) break;
        }
        samples.push_back(ms_since(broke));
        while (pair.channels[0]->stats().retained_packets > 0 &&
               pair.channels[0]->stats().queued_bytes > 0)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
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

}  // namespace

int main() {
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
    const double raw = raw_tcp_mb_per_s();
    const double safe = safe_channel_mb_per_s();
    const double p99 = priority_latency_p99_ms();
    const double resume = resume_ms();
    const std::size_t retained = retained_bytes_max();
    std::printf("raw_tcp_mb_per_s: %.1f\n", raw);
    std::printf("safe_channel_mb_per_s: %.1f\n", safe);
    std::printf("safe_channel_vs_raw_ratio: %.3f\n", safe / raw);
    std::printf("priority_latency_p99_ms: %.2f\n", p99);
    std::printf("resume_ms: %.2f\n", resume);
    std::printf("retained_bytes_max: %zu\n", retained);
    std::fflush(stdout);
    std::_Exit(0);
}
