// The relay in this process on loopback, driven over raw sockets: one
// session's throughput desk to client next to a plain TCP forwarder written
// here, and session setups (create, join, both handshakes) per second. With
// --rss-10k it also holds 10,000 idle sessions (20,000 connections) and
// reports the process's resident memory (not run in CI).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/packet.h"
#include "relay/relay_server.h"
#include "rpt/mux_frame.h"
#include "rpt/packet_lines.h"
#include "rpt/session_request.h"

namespace {

constexpr std::size_t total_bytes = std::size_t{256} << 20;
constexpr std::size_t chunk = 64 * 1024;
constexpr int setup_rounds = 300;

int connect_to(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error(std::string("connect failed: ") + std::strerror(errno));
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string read_exactly(int fd, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t have = 0;
    while (have < size) {
        const ssize_t n = recv(fd, bytes.data() + have, size - have, 0);
        if (n <= 0) throw std::runtime_error("connection ended early");
        have += static_cast<std::size_t>(n);
    }
    return bytes;
}

void drain(int fd, std::size_t size) {
    std::vector<char> buffer(256 * 1024);
    while (size > 0) {
        const ssize_t n = recv(fd, buffer.data(), std::min(size, buffer.size()), 0);
        if (n <= 0) throw std::runtime_error("connection ended early");
        size -= static_cast<std::size_t>(n);
    }
}

// One raw multiplexed connection to the relay.
struct raw_mux {
    int fd;
    explicit raw_mux(std::uint16_t port) : fd(connect_to(port)) {
        write_all(fd, "QORMUX / HTTP/1.0\r\n\r\n");
        const std::string expected = "HTTP/1.0 200 OK\r\nProtocol: QORMUX\r\n\r\n";
        if (read_exactly(fd, expected.size()) != expected) throw std::runtime_error("no opening");
    }
    raw_mux(const raw_mux&) = delete;
    ~raw_mux() { close(fd); }
    void send_frame(std::uint16_t sub_channel, std::string_view payload) const {
        std::string out;
        mirn::mux_frame::append(out, sub_channel, payload, "bench");
        write_all(fd, out);
    }
    std::string read_frame() const {
        const std::string header = read_exactly(fd, mirn::mux_frame::header_size);
        const std::size_t size = (std::size_t(std::uint8_t(header[2])) << 24) |
                                 (std::size_t(std::uint8_t(header[3])) << 16) |
                                 (std::size_t(std::uint8_t(header[4])) << 8) |
                                 std::size_t(std::uint8_t(header[5]));
        return read_exactly(fd, size);
    }
    // A control call; returns the answer packet after its status.
    mirn::packet call(int number, mirn::packet arguments) const {
        mirn::push(arguments, number);
        send_frame(0, mirn::packet_lines::frame("1\n" + arguments));
        std::string frame = read_frame();
        const std::size_t line = frame.find('\n');
        const std::size_t body = frame.find('\n', line + 1);
        mirn::packet answer = frame.substr(body + 1);
        if (mirn::pop<int>(answer) < 2) throw std::runtime_error("call failed");
        return answer;
    }
    void handshake(const std::string& request) const {
        send_frame(1, request);
        if (read_frame().rfind("HTTP/1.0 200", 0) != 0) throw std::runtime_error("refused");
    }
};

struct pair_of_ends {
    std::unique_ptr<raw_mux> desk;
    std::unique_ptr<raw_mux> client;
};

pair_of_ends set_up_session(std::uint16_t port) {
    pair_of_ends ends{std::make_unique<raw_mux>(port), std::make_unique<raw_mux>(port)};
    mirn::packet created = ends.desk->call(11, {});
    mirn::pop<std::string>(created);
    const auto number = mirn::pop<std::uint16_t>(created);
    mirn::pop<std::uint16_t>(created);
    const auto id = mirn::pop<std::string>(created);
    const auto key = mirn::pop<std::string>(created);
    mirn::packet join;
    mirn::push(join, std::to_string(number));
    mirn::push(join, std::string());
    mirn::push(join, std::string());
    ends.client->call(30, join);
    ends.desk->handshake(mirn::session_request(-1, id, key, false));
    ends.client->handshake(mirn::session_request(number, "", "", false));
    return ends;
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
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 2);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t port = ntohs(address.sin_port);
    const int desk = connect_to(port);
    const int in = accept(listener, nullptr, nullptr);
    const int client = connect_to(port);
    const int out = accept(listener, nullptr, nullptr);
    std::thread forwarder([&] {
        std::vector<char> buffer(16 * 1024);
        while (true) {
            const ssize_t n = recv(in, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        }
    });
    const double seconds = timed_transfer(desk, client);
    close(desk);
    forwarder.join();
    for (const int fd : {in, client, out, listener}) close(fd);
    return seconds;
}

double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool rss = argc > 1 && std::string(argv[1]) == "--rss-10k";
    if (rss) {
        // Both ends of 20,000 connections live in this process.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur < 40'100) {
            std::fprintf(stderr, "--rss-10k needs 40100 open files; the limit is %llu\n",
                         static_cast<unsigned long long>(limit.rlim_cur));
            return 1;
        }
    }
    relay::relay_config config;
    config.ports = {0};
    config.address = "127.0.0.1";
    config.max_failed_joins = 1'000'000;
    relay::relay_server server(config);
    server.listen();
    const std::uint16_t port = server.ports().front();
    std::thread loop([&] { server.run(); });

    const double baseline = forwarder_seconds();
    double relayed = 0;
    {
        const pair_of_ends ends = set_up_session(port);
        relayed = timed_transfer(ends.desk->fd, ends.client->fd);
    }
    const auto setup_start = std::chrono::steady_clock::now();
    for (int i = 0; i < setup_rounds; ++i) set_up_session(port);
    const double setup_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - setup_start).count();

    double rss_mb = 0;
    if (rss) {
        std::vector<pair_of_ends> idle;
        for (int i = 0; i < 10'000; ++i) idle.push_back(set_up_session(port));
        rss_mb = resident_mb();
    }
    server.stop();
    loop.join();

    const double mb = static_cast<double>(total_bytes) / (1 << 20);
    std::printf("forwarder_mb_per_s: %.1f\n", mb / baseline);
    std::printf("relay_mb_per_s: %.1f\n", mb / relayed);
    std::printf("relay_vs_forwarder_ratio: %.2f\n", baseline / relayed);
    std::printf("session_setups_per_s: %.0f\n", setup_rounds / setup_seconds);
    if (rss) std::printf("relay_rss_mb_10k_sessions: %.1f\n", rss_mb);
    return 0;
}
