// Downloads from the package folder and hostile input against the real
// qor-relay: a bad connection is closed alone, and sessions still work.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "rpt/downloader.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"
#include "tests/rpt/in_process_relay.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using relay_test::relay_client;
using relay_test::relay_process;
using socket_test::eventually;

bool has_event(const relay_test::download_recorder& recorder, const std::string& event) {
    for (const auto& e : recorder.events()) {
        if (e == event) return true;
    }
    return false;
}

TEST(RelayDownloads, GoodMissingAndTraversal) {
    relay_process relay;
    std::string content;
    for (int i = 0; i < 150'000; ++i) content += static_cast<char>('a' + i % 26);
    std::ofstream(relay.package_folder() / "plugin.pkg", std::ios::binary) << content;
    std::ofstream(relay.package_folder() / ".." / "secret.txt") << "secret";

    relay_client desk(relay.port());
    mirn::object<relay_test::download_recorder> files(new relay_test::download_recorder);
    const auto downloader = desk.mux().download(files);
    downloader->download("plugin.pkg", content.size());
    downloader->download("missing.pkg", 10);
    downloader->download("../secret.txt", 6);
    downloader->download("..", 1);
    EXPECT_TRUE(eventually([&] { return has_event(*files, "complete plugin.pkg"); }));
    EXPECT_TRUE(eventually([&] { return has_event(*files, "error missing.pkg:file not found"); }));
    EXPECT_TRUE(
        eventually([&] { return has_event(*files, "error ../secret.txt:invalid file name"); }));
    EXPECT_TRUE(eventually([&] { return has_event(*files, "error ..:invalid file name"); }));
    std::string received;
    int chunks = 0;
    for (const auto& event : files->events()) {
        if (event.rfind("data plugin.pkg:", 0) == 0) {
            received += event.substr(16);
            ++chunks;
        }
    }
    EXPECT_EQ(received, content);
    EXPECT_GT(chunks, 1);
}

// A raw TCP connection to the relay.
class raw_connection {
public:
    explicit raw_connection(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        timeval timeout{20, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~raw_connection() { close(fd_); }
    void send_bytes(const std::string& bytes) {
        EXPECT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads until `text` has arrived; false when the connection ends first.
    bool read_until(const std::string& text) {
        std::string received;
        char buffer[4096];
        while (received.find(text) == std::string::npos) {
            const ssize_t size = recv(fd_, buffer, sizeof buffer, 0);
            if (size <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(size));
        }
        return true;
    }
    // Reads until the relay closes the connection; false when it stays open.
    bool closed_by_relay() {
        char buffer[4096];
        while (true) {
            const ssize_t size = recv(fd_, buffer, sizeof buffer, 0);
            if (size == 0) return true;
            if (size < 0) return errno == ECONNRESET;
        }
    }

private:
    int fd_;
};

const std::string opening = "QORMUX / HTTP/1.0\r\n\r\n";

// A frame header announcing `length` bytes, then `payload`.
std::string frame(std::uint16_t sub_channel, std::uint32_t length, const std::string& payload) {
    std::string bytes;
    bytes += static_cast<char>(sub_channel >> 8);
    bytes += static_cast<char>(sub_channel & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(length >> shift);
    return bytes + payload;
}

std::string frame(std::uint16_t sub_channel, const std::string& payload) {
    return frame(sub_channel, static_cast<std::uint32_t>(payload.size()), payload);
}

// An RPC message on sub-channel 0, in its length line.
std::string rpc_frame(const std::string& message) {
    return frame(0, std::to_string(message.size()) + "\n" + message);
}

TEST(RelayHostileInput, EachBadConnectionClosesAloneAndSessionsStillWork) {
    relay_process relay("opening_timeout = 1\n");
    relay_client desk(relay.port());
    relay_client client(relay.port());
    const auto session = desk.create();
    EXPECT_EQ(client.call(30, {std::to_string(session.number), "", ""}).status, 2);
    EXPECT_EQ(desk.handshake(-1, session.id, session.key), mirn::session_verdict::outcome::joined);
    EXPECT_EQ(client.handshake(session.number, "", ""), mirn::session_verdict::outcome::joined);

    struct hostile_case {
        const char* name;
        std::string bytes;
    };
    const hostile_case cases[] = {
        {"garbage instead of the opening", "GET /\x01\x02 nonsense\r\n\r\n"},
        {"another protocol's opening", "QORL / HTTP/1.0\r\nPort: 1\r\n\r\n"},
        {"oversized frame header", opening + frame(1, 20'000'001, "")},
        {"RPC text without a length line", opening + frame(0, std::string(40, 'x'))},
        {"RPC message without a line feed", opening + rpc_frame("hello")},
        {"negative RPC length", opening + frame(0, "-3\nx")},
        {"handshake that is no QORL request", opening + frame(1, "GET / HTTP/1.0\r\n\r\n")},
    };
    for (const auto& bad : cases) {
        raw_connection raw(relay.port());
        raw.send_bytes(bad.bytes);
        EXPECT_TRUE(raw.closed_by_relay()) << bad.name;
    }
    {
        // A truncated frame, then the peer goes away.
        raw_connection raw(relay.port());
        raw.send_bytes(opening + frame(0, 100, "12\n"));
    }
    {
        // Random RPC texts in well-formed packets get error answers, not a crash.
        raw_connection raw(relay.port());
        raw.send_bytes(opening + rpc_frame("7\nabcd") + rpc_frame("xy\nzz"));
        EXPECT_TRUE(raw.read_until("result xy\n"));
        raw.send_bytes(rpc_frame("\n\n"));  // an empty first line
        EXPECT_TRUE(raw.closed_by_relay());
    }
    {
        // A connection that never sends its opening is closed after the time-out.
        raw_connection silent(relay.port());
        EXPECT_TRUE(silent.closed_by_relay());
    }
    EXPECT_TRUE(relay.running());
    // The relay's log reaches the test through a pipe: give the lines time.
    EXPECT_TRUE(eventually([&] { return relay.logged("bad input"); }));
    EXPECT_TRUE(eventually([&] { return relay.logged("no opening within the time-out"); }));

    // The joined session was not harmed, and a new one works.
    desk.send_stream("still here");
    EXPECT_TRUE(eventually([&] { return client.stream_bytes() == "still here"; }));
    relay_client next(relay.port());
    next.create();
}

}  // namespace
