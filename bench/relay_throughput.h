#pragma once
// Session throughput through the real relay for the tunnel benchmarks: a
// desk connected by the way measured sends a block of bytes through its
// session pipe to a client on plain TCP, then the client sends as much back
// (so a tunnel's POSTs and its GET answers both count).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/relay/relay_client.h"

namespace bench {

inline constexpr std::size_t relay_total_bytes = std::size_t{48} << 20;
inline constexpr std::size_t relay_block = 64 * 1024;
// Bytes sent but not yet received may not exceed this: a paced sender, as
// the safe channel's window keeps the program's.
inline constexpr std::size_t relay_in_flight = 4u << 20;

// Waits until `to` has received `wanted` bytes since `before`; a session that
// makes no progress for 30 s ends the benchmark with a message instead of
// leaving it waiting for ever.
inline void wait_for_stream(relay_test::relay_client& to, std::size_t before, std::size_t wanted) {
    constexpr auto stall_limit = std::chrono::seconds(30);
    std::size_t seen = to.stream_size() - before;
    auto progress = std::chrono::steady_clock::now();
    while (seen < wanted) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::size_t now_seen = to.stream_size() - before;
        if (now_seen != seen) {
            seen = now_seen;
            progress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - progress > stall_limit) {
            std::fprintf(stderr, "the session stalled at %zu of %zu bytes\n", seen, wanted);
            std::exit(1);
        }
    }
}

inline void pump(relay_test::relay_client& from, relay_test::relay_client& to) {
    const std::string bytes(relay_block, 'q');
    const std::size_t before = to.stream_size();
    for (std::size_t sent = 0; sent < relay_total_bytes; sent += relay_block) {
        from.send_stream(bytes);
        if (sent + relay_block > relay_in_flight) {
            wait_for_stream(to, before, sent + relay_block - relay_in_flight);
        }
    }
    wait_for_stream(to, before, relay_total_bytes);
}

// MB/s of both directions of one session whose desk connects by `method`.
inline double session_throughput(std::uint16_t relay_port, const connect_method& method) {
    relay_test::relay_client desk(method);
    relay_test::relay_client client(relay_port);
    const relay_test::created_session session = desk.create();
    client.call(30, {std::to_string(session.number), "", ""});
    desk.handshake(-1, session.id, session.key);
    client.handshake(session.number, "", "");
    const auto start = std::chrono::steady_clock::now();
    pump(desk, client);
    pump(client, desk);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 2.0 * relay_total_bytes / seconds / 1e6;
}

inline connect_method loopback_method(const char* name, std::vector<std::string> hosts,
                                      std::uint16_t to, std::vector<std::uint16_t> ports) {
    connect_method made;
    made.name = name;
    made.hosts = std::move(hosts);
    made.addresses = {ip_endpoint{0x7F000001, to}};
    made.ports = std::move(ports);
    return made;
}

}  // namespace bench
