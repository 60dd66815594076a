// Bulk bytes through sub-channel 1 of a multiplexed connection on loopback
// (client rptSRMux over rptSocket to a relay end that cuts the frames) next
// to the same bytes through a pair of plain blocking sockets, in the same run.
// The relay end and the baseline's receiver run in a child process
// (bench/peer_process.h). The multiplexed sender keeps at most `window` bytes
// in flight, as a transport user waiting for its peer does: the relay end
// acknowledges every `acknowledge_every` bytes on the same sub-channel.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "mux_bench_support.h"
#include "paired_rounds.h"
#include "peer_process.h"
#include "rpt/socket_settings.h"

namespace {

constexpr std::size_t total_bytes = std::size_t{256} << 20;
constexpr std::size_t send_chunk = 64 * 1024;
constexpr std::size_t window = 8u << 20;
constexpr std::size_t acknowledge_every = 1u << 20;
constexpr int rounds = 7;

enum command : char { raw_bulk = 'r', receive_mux = 'm' };
constexpr char done = 'd';

// Holds a byte count that one thread raises and another waits on.
class progress {
public:
    void raise_to(std::size_t bytes) {
        {
            std::lock_guard guard(lock_);
            bytes_ = std::max(bytes_, bytes);
        }
        changed_.notify_all();
    }
    void wait_for(std::size_t bytes) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return bytes_ >= bytes || broken_; });
    }
    void break_off() {
        {
            std::lock_guard guard(lock_);
            broken_ = true;
        }
        changed_.notify_all();
    }
    bool broken() {
        std::lock_guard guard(lock_);
        return broken_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t bytes_ = 0;
    bool broken_ = false;
};

// The relay end's sub-channel 1: counts what arrives and acknowledges it.
class acknowledging_sink : public rptTransportSink {
public:
    ~acknowledging_sink() override = default;
    void received(const std::string& data) override {
        bytes_ += data.size();
        if (bytes_ / acknowledge_every != acknowledged_ / acknowledge_every || bytes_ >= total_bytes) {
            acknowledged_ = bytes_;
            std::string count(sizeof acknowledged_, '\0');
            std::memcpy(count.data(), &acknowledged_, sizeof acknowledged_);
            transport->send(count);
        }
        all.raise_to(bytes_);
    }
    void broken() override { all.break_off(); }
    void ready() override {}

    mirn::object<rptTransport> transport;  // set before the first byte can arrive
    progress all;

private:
    // Touched only by the poller thread's calls.
    std::size_t bytes_ = 0;
    std::size_t acknowledged_ = 0;
};

// The client's sub-channel 1: takes the relay end's acknowledgements.
class acknowledgement_sink : public rptTransportSink {
public:
    ~acknowledgement_sink() override = default;
    void received(const std::string& data) override {
        std::uint64_t count = 0;
        if (data.size() == sizeof count) std::memcpy(&count, data.data(), sizeof count);
        acknowledged.raise_to(count);
    }
    void broken() override { acknowledged.break_off(); }
    void ready() override {}

    progress acknowledged;
};

// ---- the child ----

void relay_mux(bench::peer_end& end) {
    mirn::object<rptSRMux_peer> relay(new rptSRMux_peer);
    mirn::object<rptSocket> connection(new rptSocket);
    mirn::object<rptPacket> packet(new rptPacket);
    mirn::object<rpcWrapper> rpc(
        new rpcWrapper(packet, mirn::object<rpcWrapperSink>(new mux_bench::echo_sink)));
    mirn::object<acknowledging_sink> counter(new acknowledging_sink);
    counter->transport = relay->sub_channel(1, counter);
    packet->set_sink(rpc);
    packet->attach(relay->sub_channel(0, packet));
    // The relay end takes its transport first: the opening may be waiting already.
    relay->start(connection);
    connection->start(relay, end.connect());
    counter->all.wait_for(total_bytes);
    if (counter->all.broken()) throw std::runtime_error("the multiplexed connection broke");
    end.link().put(done);
    relay->close();
    packet->close();
}

void serve(bench::peer_end& end) {
    // The control connection is interactive: small messages leave at once.
    mirn::socket_settings::set_no_delay(true);
    while (const std::optional<char> next = end.link().try_get<char>()) {
        if (*next == raw_bulk) bench::receive_raw(end, total_bytes, send_chunk, done);
        if (*next == receive_mux) relay_mux(end);
    }
}

// ---- the parent ----

double mux_seconds(bench::peer_process& peer, const std::string& chunk) {
    peer.link().put(receive_mux);
    mirn::object<rptSRMux> mux(new rptSRMux({}));
    mirn::object<rptSocket> connection(new rptSocket);
    connection->start(mux, peer.accept());
    mux->start(connection);
    mux->wait_for_connection(5);
    mirn::object<acknowledgement_sink> acknowledgements(new acknowledgement_sink);
    const mirn::object<rptTransport> channel = mux->sub_channel_1(acknowledgements);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t sent = 0; sent < total_bytes; sent += chunk.size()) {
        if (sent > window) acknowledgements->acknowledged.wait_for(sent - window);
        if (acknowledgements->acknowledged.broken()) throw std::runtime_error("the mux broke");
        channel->send(chunk);
    }
    if (peer.link().get<char>() != done) throw std::runtime_error("unexpected answer");
    const double seconds = mux_bench::seconds_since(start);
    mux->break_connection();
    return seconds;
}

}  // namespace

int run() {
    bench::peer_process peer(&serve);
    bench::start_library();
    mirn::socket_settings::set_no_delay(true);
    const std::string chunk(send_chunk, 'x');
    const bench::paired_result result = bench::run_paired_rounds(
        rounds,
        [&] { return bench::send_raw_seconds(peer, raw_bulk, chunk, total_bytes, done); },
        [&] { return mux_seconds(peer, chunk); });
    peer.finish();
    const double megabytes = static_cast<double>(total_bytes) / (1 << 20);
    std::printf("raw_mb_per_s: %.1f\n", megabytes / result.baseline_seconds);
    std::printf("mux_mb_per_s: %.1f\n", megabytes / result.ours_seconds);
    std::printf("mux_vs_raw_ratio: %.3f\n", result.ratio);
    return 0;
}

int main() { return bench::run_reporting_failure(&run); }
