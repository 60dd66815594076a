// The relay on loopback, driven over raw sockets: one session's throughput
// desk to client next to a plain TCP forwarder written here, session setups
// (create, join, both handshakes) per second, the cost of the control calls
// 8 and 11 next to the trivial call 23, and an honest pipe's round-trip
// time while 16 connections flood control calls next to the same pipe
// without the flood; with the relay in this process. With --rss-10k (not run in CI) the relay runs as a process of its
// own and child processes hold 10,000 idle sessions (20,000 connections)
// through it; its resident memory is reported.
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/packet.h"
#include "relay/connection_log.h"
#include "relay/control_calls.h"
#include "relay/relay_server.h"
#include "rpt/rpc_message.h"
#include "rpt/mux_frame.h"
#include "tests/app/loopback_listener.h"
#include "tests/relay/raw_mux.h"

namespace {

using relay_test::raw_connection;
using relay_test::set_up_raw_session;

constexpr std::size_t total_bytes = std::size_t{256} << 20;
constexpr std::size_t chunk = 64 * 1024;
constexpr int transfer_rounds = 3;
constexpr int setup_rounds = 300;
constexpr int idle_sessions = 10'000;
constexpr int client_processes = 4;
constexpr int timed_calls = 20'000;
constexpr int flooders = 16;
constexpr int latency_samples = 400;

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void drain(int fd, std::size_t size) {
    std::vector<char> buffer(256 * 1024);
    while (size > 0) {
        const ssize_t n = recv(fd, buffer.data(), std::min(size, buffer.size()), 0);
        if (n <= 0) throw std::runtime_error("connection ended early");
        size -= static_cast<std::size_t>(n);
    }
}

// Sends total_bytes of sub-channel 1 frames from `from` while `to_fd` reads them.
double timed_transfer(int from, int to_fd) {
    std::string frame;
    mirn::mux_frame::append(frame, 1, std::string(chunk, 'x'), "bench");
    const std::size_t frames = total_bytes / chunk;
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([&] { drain(to_fd, frames * frame.size()); });
    for (std::size_t i = 0; i < frames; ++i) write_all(from, frame);
    reader.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The baseline: a plain forwarder copying one accepted connection to another.
double forwarder_seconds() {
    const auto [listener, port] = qor_test::listen_on_loopback("the forwarder", 2);
    raw_connection desk(port);
    const int in = accept(listener, nullptr, nullptr);
    raw_connection client(port);
    const int out = accept(listener, nullptr, nullptr);
    std::thread forwarder([&] {
        std::vector<char> buffer(64 * 1024);
        while (true) {
            const ssize_t n = recv(in, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
    });
    const double seconds = timed_transfer(desk.fd(), client.fd());
    shutdown(desk.fd(), SHUT_WR);
    forwarder.join();
    for (const int fd : {in, out, listener}) close(fd);
    return seconds;
}

// Raises the open-file limit to the hard limit; returns it.
rlim_t raise_file_limit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

double resident_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    throw std::runtime_error("no VmRSS for process " + std::to_string(pid));
}

relay::relay_config bench_config() {
    relay::relay_config config;
    config.ports = {0};
    config.address = "127.0.0.1";
    config.max_failed_joins = 1'000'000;
    config.max_sessions_per_connection = 1'000'000;
    config.max_sessions_per_address = 1'000'000;
    config.max_connections_per_address = 1'000'000;
    config.max_connections = 1'000'000;
    return config;
}

// The relay as a child process; its port comes through a pipe.
pid_t start_relay_process(std::uint16_t& port) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        raise_file_limit();
        relay::relay_server server(bench_config());
        server.listen();
        const std::uint16_t own_port = server.ports().front();
        write(pipe_fds[1], &own_port, sizeof own_port);
        close(pipe_fds[1]);
        server.run();  // until SIGTERM
        _exit(0);
    }
    close(pipe_fds[1]);
    if (read(pipe_fds[0], &port, sizeof port) != sizeof port) {
        throw std::runtime_error("the relay process did not start");
    }
    close(pipe_fds[0]);
    return pid;
}

struct rss_figures {
    int sessions = 0;
    double idle_mb = 0;
    double loaded_mb = 0;
};

// Children that each hold `count` sessions until `release` is closed; one
// byte on `ready` (or the pipe's end) per child that has them.
rss_figures measure_idle_sessions() {
    std::uint16_t port = 0;
    const pid_t relay_pid = start_relay_process(port);
    rss_figures figures;
    figures.idle_mb = resident_mb(relay_pid);
    // The relay needs a descriptor per connection and a few of its own.
    const rlim_t limit = raise_file_limit();
    figures.sessions = static_cast<int>(std::min<rlim_t>(idle_sessions, (limit - 64) / 2));
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
    std::vector<pid_t> children;
    for (int c = 0; c < client_processes; ++c) {
        const int count = figures.sessions / client_processes +
                          (c < figures.sessions % client_processes ? 1 : 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            close(release[1]);
            std::vector<relay_test::raw_session> held;
            try {
                for (int i = 0; i < count; ++i) held.push_back(set_up_raw_session(port));
                const char done = 1;
                write(ready[1], &done, 1);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "client process: %s\n", e.what());
            }
            char ignored;
            read(release[0], &ignored, 1);  // returns when the parent closes it
            _exit(0);
        }
        children.push_back(child);
    }
    close(ready[1]);
    close(release[0]);
    int ready_children = 0;
    for (char done = 0; ready_children < client_processes && read(ready[0], &done, 1) == 1;) {
        ++ready_children;
    }
    figures.loaded_mb = resident_mb(relay_pid);
    close(release[1]);
    close(ready[0]);
    for (const pid_t child : children) waitpid(child, nullptr, 0);
    kill(relay_pid, SIGTERM);
    waitpid(relay_pid, nullptr, 0);
    if (ready_children < client_processes) throw std::runtime_error("client processes failed");
    return figures;
}

// Microseconds per answer of control call `number` on one connection's calls.
double call_microseconds(int number) {
    relay::relay_config config = bench_config();
    config.package_folder = "/nonexistent/qor-relay-bench";
    relay::relay_context context(config);
    relay::connection_log log("bench");
    relay::control_calls calls(context, log, [](std::function<void()> task) { task(); });
    mirn::packet request;
    mirn::push(request, number);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < timed_calls; ++i) calls.answer(request, [](const std::string&) {});
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / timed_calls;
}

// The median and the 99th percentile of one-frame round trips desk to
// client and back, in milliseconds.
struct latency_figures {
    double median_ms = 0;
    double p99_ms = 0;
};
latency_figures pipe_latency(std::uint16_t port) {
    const relay_test::raw_session ends = set_up_raw_session(port);
    std::vector<double> samples;
    for (int i = 0; i < latency_samples; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ends.desk->send_frame(1, "ping");
        ends.client->read_frame();
        ends.client->send_frame(1, "pong");
        ends.desk->read_frame();
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// Connections that send call 8 as fast as the relay reads, until `stop`.
class call_flood {
public:
    explicit call_flood(std::uint16_t port) {
        std::string batch;
        for (int i = 0; i < 500; ++i) {
            mirn::packet call;
            mirn::push(call, 8);
            batch += relay_test::rpc_frame(mirn::rpc_message::call(i + 1, call));
        }
        for (int i = 0; i < flooders; ++i) {
            threads_.emplace_back([this, port, batch] {
                relay_test::raw_mux flooder(port);
                const int fd = flooder.fd();
                const timeval short_wait{0, 100'000};
                setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &short_wait, sizeof short_wait);
                std::vector<char> answers(256 * 1024);
                while (!stop_) {
                    send(fd, batch.data(), batch.size(), MSG_NOSIGNAL);
                    while (recv(fd, answers.data(), answers.size(), MSG_DONTWAIT) > 0) {
                    }
                }
            });
        }
    }
    ~call_flood() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace

int main(int argc, char** argv) {
    const bool rss = argc > 1 && std::string(argv[1]) == "--rss-10k";
    // Before any thread exists: the relay process and the clients are forks.
    rss_figures idle;
    if (rss) idle = measure_idle_sessions();

    relay::relay_server server(bench_config());
    server.listen();
    const std::uint16_t port = server.ports().front();
    std::thread loop([&] { server.run(); });

    // Best of interleaved rounds, so that a busy moment of the machine
    // weighs on neither side alone.
    double baseline = 1e9;
    double relayed = 1e9;
    for (int round = 0; round < transfer_rounds; ++round) {
        baseline = std::min(baseline, forwarder_seconds());
        const relay_test::raw_session ends = set_up_raw_session(port);
        relayed = std::min(relayed, timed_transfer(ends.desk->fd(), ends.client->fd()));
    }
    const auto setup_start = std::chrono::steady_clock::now();
    for (int i = 0; i < setup_rounds; ++i) set_up_raw_session(port);
    const double setup_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - setup_start).count();
    const latency_figures quiet = pipe_latency(port);
    latency_figures flooded;
    {
        call_flood flood(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the flood under way
        flooded = pipe_latency(port);
    }
    server.stop();
    loop.join();

    const double mb = static_cast<double>(total_bytes) / (1 << 20);
    if (rss) {
        std::printf("relay_rss_mb_idle: %.1f\n", idle.idle_mb);
        std::printf("relay_idle_sessions_held: %d\n", idle.sessions);
        std::printf("relay_rss_mb_held_sessions: %.1f\n", idle.loaded_mb);
    }
    std::printf("forwarder_mb_per_s: %.1f\n", mb / baseline);
    std::printf("relay_mb_per_s: %.1f\n", mb / relayed);
    std::printf("relay_vs_forwarder_ratio: %.2f\n", baseline / relayed);
    std::printf("session_setups_per_s: %.0f\n", setup_rounds / setup_seconds);
    std::printf("call_23_us: %.2f\n", call_microseconds(23));
    std::printf("call_8_us: %.2f\n", call_microseconds(8));
    std::printf("call_11_us: %.2f\n", call_microseconds(11));
    std::printf("honest_latency_quiet_ms: %.2f\n", quiet.p99_ms);
    std::printf("honest_latency_under_flood_median_ms: %.2f\n", flooded.median_ms);
    std::printf("honest_latency_under_flood_ms: %.2f\n", flooded.p99_ms);
    if (rss) {
        // Scaled to 10,000 sessions when the descriptor limit held fewer.
        const double per_session = (idle.loaded_mb - idle.idle_mb) / idle.sessions;
        std::printf("relay_rss_mb_10k_sessions: %.1f\n", idle.idle_mb + per_session * idle_sessions);
    }
    return 0;
}
