// Back-pressure through the real qor-relay over raw sockets: a desk sends far
// more into a joined session than its client reads. The relay must neither
// buffer it (its resident memory stays bounded) nor drop it (once the client
// reads, every byte arrives in order); the desk's sending blocks meanwhile.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "relay/relay_connection.h"
#include "tests/relay/raw_mux.h"
#include "tests/relay/relay_process.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t total_bytes = std::size_t{64} << 20;
constexpr std::size_t frame_payload = 64 * 1024;

void limit_buffer(int fd, int option, int bytes) {
    if (setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes) != 0) {
        throw std::runtime_error("setsockopt failed");
    }
}

// Bytes whose every 4-byte word is its own index, so that a lost, doubled or
// reordered piece shows.
std::string counting_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const auto word = static_cast<std::uint32_t>(i / 4);
        for (int b = 0; b < 4; ++b) bytes[i + b] = static_cast<char>(word >> (8 * b));
    }
    return bytes;
}

TEST(RelayBackPressure, ASlowReaderHoldsUpTheSenderNotTheRelaysMemory) {
    relay_test::relay_process relay;
    relay_test::raw_session session = relay_test::set_up_raw_session(relay.port());
    // Small buffers at the test's ends, so that what the kernel holds there
    // cannot take all the bytes; the relay's own sockets keep their defaults.
    limit_buffer(session.desk->fd(), SO_SNDBUF, 256 * 1024);
    limit_buffer(session.client->fd(), SO_RCVBUF, 256 * 1024);
    const std::string content = counting_bytes(total_bytes);
    const std::size_t resident_before = relay_test::resident_bytes(relay.pid());

    std::atomic<std::size_t> sent{0};
    std::string desk_error;
    std::thread desk([&] {
        try {
            for (std::size_t at = 0; at < total_bytes; at += frame_payload) {
                session.desk->send_frame(1, std::string_view(content).substr(at, frame_payload));
                sent = at + frame_payload;
            }
        } catch (const std::exception& e) {
            desk_error = e.what();
        }
    });
    // Wait until the desk has made no progress for a second.
    std::size_t last = 0;
    for (int quiet = 0; quiet < 10 && sent < total_bytes; std::this_thread::sleep_for(100ms)) {
        quiet = sent == last ? quiet + 1 : 0;
        last = sent;
    }
    EXPECT_LT(sent, total_bytes) << "the desk's sending was not held up";
    // The relay queues at most high water for the client plus the read in
    // flight, twice while a write is swapped out; allocator slack comes on top.
    const std::size_t relay_queue = 2 * (relay::relay_connection::high_water + frame_payload);
    const std::size_t slack = std::size_t{16} << 20;
    const std::size_t resident_after = relay_test::resident_bytes(relay.pid());
    EXPECT_LT(resident_after, resident_before + relay_queue + slack)
        << "before " << resident_before << ", after " << resident_after << ", desk sent " << sent;

    // The client reads now: every byte arrives, in order.
    std::string received;
    received.reserve(total_bytes);
    try {
        while (received.size() < total_bytes) {
            const relay_test::frame frame = session.client->read_frame();
            EXPECT_EQ(frame.sub_channel, 1);
            received += frame.payload;
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the client's reading failed: " << e.what();
        ::shutdown(session.desk->fd(), SHUT_RDWR);  // so that the desk's sending ends
    }
    desk.join();
    EXPECT_EQ(desk_error, "");
    EXPECT_EQ(received.size(), total_bytes);
    EXPECT_TRUE(received == content) << "the bytes arrived changed or out of order";
}

}  // namespace
