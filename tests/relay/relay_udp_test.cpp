// The real qor-relay's reliable-UDP port against the client library's
// reliable-UDP transport: a session created, joined and piped over UDP; a
// peer limit; silent peers reset; malformed datagrams dropped and counted
// without harm to a live session.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>

#include <string>
#include <vector>

#include "core/object.h"
#include "rpt/rpt_rudp.h"
#include "rpt/socket.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"
#include "tests/rpt/socket_test_support.h"
#include "transports/connect_method.h"

namespace {

using relay_test::created_session;
using relay_test::relay_client;
using relay_test::relay_process;
using socket_test::eventually;
using socket_test::recording_sink;
using outcome = mirn::session_verdict::outcome;

// A reliable-UDP connect method with the loopback address and the given port; the other fields are
// left empty.
connect_method udp_method(std::uint16_t port) {
    return {"rudp", {}, {{INADDR_LOOPBACK, port}}, {}, {}};
}

// Position-dependent bytes, so lost or reordered data changes the content. For example, i = 1
// gives 7919 >> 5 = 247.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
    return bytes;
}

TEST(RelayUdp, ListensOnTheNumberOfItsTcpPort) {
    relay_process relay("udp_port = 0\n");
    // The UDP listener takes the same number as the relay's TCP port.
    EXPECT_EQ(relay.port_of("udp"), relay.port());
}

TEST(RelayUdp, BadUdpSettingsStopTheStart) {
    struct bad_case {
        const char* name;
        std::string settings;
        const char* named;
    };
    // With ports = 0, 7999 is not one of the relay's TCP ports, and a limit of zero peers is
    // refused.
    const std::vector<bad_case> cases = {
        {"not a TCP port", "[relay]\nports = 0\nudp_port = 7999\n", "one of the TCP ports"},
        {"not a number", "[relay]\nports = 0\nudp_port = x\n", "udp_port"},
        {"no peers", "[relay]\nports = 0\nudp_port = 0\nudp_max_peers = 0\n", "udp_max_peers"},
    };
    for (const auto& bad : cases) {
        const auto run = relay_test::failed_start(bad.settings);
        EXPECT_EQ(run.exit_code, 1) << bad.name << ": " << run.output;
        EXPECT_NE(run.output.find(bad.named), std::string::npos) << bad.name << ": " << run.output;
    }
}

TEST(RelayUdp, SessionOverUdpPipesBytesBothWays) {
    relay_process relay("udp_port = 0\n");
    const std::uint16_t port = relay.port_of("udp");
    relay_client desk(udp_method(port));
    relay_client client(udp_method(port));
    const created_session session = desk.create();
    EXPECT_EQ(client.call(30, {std::to_string(session.number), "", ""}).status, 2);
    EXPECT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
    EXPECT_EQ(client.handshake(session.number, "", ""), outcome::joined);
    const std::string down = pattern(2'000'000);
    // The upload is 299999 bytes taken from one byte in, so it differs from the start of the
    // download.
    const std::string up = pattern(300'000).substr(1);
    desk.send_stream(down);
    client.send_stream(up);
    // The tests wait for the sizes first and compare the contents afterwards.
    EXPECT_TRUE(eventually([&] { return client.stream_size() >= down.size(); }));
    EXPECT_TRUE(eventually([&] { return desk.stream_size() >= up.size(); }));
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing megabytes of data.
    EXPECT_TRUE(client.stream_bytes() == down);
    EXPECT_TRUE(desk.stream_bytes() == up);
    EXPECT_TRUE(relay.logged("desk and client joined"));
}

TEST(RelayUdp, PeersBeyondTheLimitAreRefused) {
    relay_process relay("udp_port = 0\nudp_max_peers = 1\n");
    const std::uint16_t port = relay.port_of("udp");
    relay_client first(udp_method(port));
    // The first desk takes the only peer slot.
    EXPECT_EQ(first.call(23).status, 2);
    mirn::object<recording_sink> sink(new recording_sink);
    mirn::object<rptRUDP> second(new rptRUDP(sink));
    // A second reliable-UDP transport must fail to connect while the first peer holds the slot.
    EXPECT_THROW(second->connect(2, {INADDR_LOOPBACK, port}), mirn::exception);
    EXPECT_TRUE(relay.logged("too many peers"));
    EXPECT_EQ(first.call(23).status, 2) << "the first peer keeps its connection";
}

TEST(RelayUdp, SilentPeerIsReset) {
    relay_process relay("udp_port = 0\nidle_timeout = 1\n");
    const std::uint16_t port = relay.port_of("udp");
    mirn::object<recording_sink> sink(new recording_sink);
    mirn::object<rptRUDP> transport(new rptRUDP(sink));
    transport->connect(5, {INADDR_LOOPBACK, port});
    // With idle_timeout = 1, the relay resets the silent peer, and the sink records exactly one
    // break.
    EXPECT_TRUE(eventually([&] { return sink->broken_count() == 1; }));
    // After the reset, sending on the transport throws.
    EXPECT_THROW(transport->send("too late"), mirn::exception);
    transport->close();
}

TEST(RelayUdp, MalformedDatagramsAreDroppedAndCounted) {
    relay_process relay("udp_port = 0\n");
    const std::uint16_t port = relay.port_of("udp");
    relay_client desk(udp_method(port));
    EXPECT_EQ(desk.call(23).status, 2);

    // From another socket, and from nowhere near the datagram layout.
    mirn::socket junk(mirn::socket_kind::datagram, INADDR_LOOPBACK, 0);
    junk.listen(0);
    // Three datagrams that do not match the layout: a single byte, 40 bytes of 0xff, and an HTTP
    // request line.
    for (const std::string& bytes : {std::string("\x01"), std::string(40, '\xff'),
                                     std::string("GET / HTTP/1.0\r\n\r\n")}) {
        ASSERT_TRUE(junk.sendto(bytes, mirn::ipv4_address(INADDR_LOOPBACK, port)));
    }
    EXPECT_TRUE(eventually([&] { return relay.logged("malformed datagram(s) dropped"); }));
    // The desk's peer is still answered after the junk datagrams arrive.
    EXPECT_EQ(desk.call(23).status, 2) << "a live peer is not harmed";
    ::kill(relay.pid(), SIGUSR1);
    // SIGUSR1 makes the relay log its counters; the count of 3 matches the three datagrams sent.
    EXPECT_TRUE(eventually([&] { return relay.logged("malformed datagrams 3"); }));
}

}  // namespace
