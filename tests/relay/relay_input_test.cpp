// Downloads from the package folder and hostile input against the real
// qor-relay: a bad connection is closed alone, and sessions still work.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "rpt/downloader.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/raw_mux.h"
#include "tests/relay/relay_process.h"
#include "tests/rpt/in_process_relay.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using relay_test::mux_frame;
using relay_test::raw_connection;
using relay_test::relay_client;
using relay_test::rpc_frame;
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

// A desk that waits for its client may hold only a little output at the
// relay; a package many times that size still reaches it whole.
TEST(RelayDownloads, APackageLargerThanAnUnjoinedDesksOutputReachesIt) {
    relay_process relay;
    std::string content(3u << 20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 5);
    std::ofstream(relay.package_folder() / "large.pkg", std::ios::binary) << content;

    relay_client desk(relay.port());
    mirn::object<relay_test::download_recorder> files(new relay_test::download_recorder);
    desk.mux().download(files)->download("large.pkg", content.size());
    ASSERT_TRUE(eventually([&] { return has_event(*files, "complete large.pkg"); }))
        << "relay:\n" << relay.log_text();
    std::string received;
    for (const auto& event : files->events()) {
        if (event.rfind("data large.pkg:", 0) == 0) received += event.substr(15);
    }
    EXPECT_TRUE(received == content) << received.size() << " of " << content.size() << " bytes";
    EXPECT_FALSE(relay.logged("output is above the bound"));
}

const std::string opening(relay_test::mux_opening);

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
        {"oversized frame header", opening + mux_frame(1, 20'000'001, "")},
        {"RPC text without a length line", opening + mux_frame(0, std::string(40, 'x'))},
        {"RPC message without a line feed", opening + rpc_frame("hello")},
        {"negative RPC length", opening + mux_frame(0, "-3\nx")},
        {"handshake that is no QORL request", opening + mux_frame(1, "GET / HTTP/1.0\r\n\r\n")},
    };
    for (const auto& bad : cases) {
        raw_connection raw(relay.port());
        raw.send_all(bad.bytes);
        EXPECT_TRUE(raw.closed_by_peer()) << bad.name;
    }
    {
        // A truncated frame, then the peer goes away.
        raw_connection raw(relay.port());
        raw.send_all(opening + mux_frame(0, 100, "12\n"));
    }
    {
        // Random RPC texts in well-formed packets get error answers, not a crash.
        raw_connection raw(relay.port());
        raw.send_all(opening + rpc_frame("7\nabcd") + rpc_frame("xy\nzz"));
        EXPECT_TRUE(raw.read_until("result xy\n"));
        raw.send_all(rpc_frame("\n\n"));  // an empty first line
        EXPECT_TRUE(raw.closed_by_peer());
    }
    {
        // A connection that never sends its opening is closed after the time-out.
        raw_connection silent(relay.port());
        EXPECT_TRUE(silent.closed_by_peer());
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
