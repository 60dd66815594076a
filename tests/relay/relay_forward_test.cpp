// Three real relays on one real Redis with cross_relay = forward, driven by
// the client library: a client that joins at relay B keeps its connection
// there while B carries its stream over a link to relay A, which holds the
// desk's; the forwarded pipe carries both ways and much; it ends with
// either side and with the holding relay; and a link that does not prove
// the relays' secret is refused without touching the session.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "relay/relay_link_claim.h"
#include "tests/relay/raw_mux.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_cluster.h"
#include "tests/relay/relay_process.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using relay_test::created_session;
using relay_test::relay_client;
using relay_test::relay_cluster;
using socket_test::eventually;
using outcome = mirn::session_verdict::outcome;

constexpr const char* secret = relay_cluster::secret;
constexpr const char* forwarding = "cross_relay = forward\n";

// Whether `relay` logs `text` within the generous wait.
bool logs_soon(const relay_test::relay_process& relay, const std::string& text) {
    return eventually([&] { return relay.logged(text); });
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A desk at relay 0 and a client whose stream relay 1 forwards there.
struct forwarded_pair {
    explicit forwarded_pair(relay_cluster& cluster)
        : desk(cluster.port(0)), session(desk.create()), client(cluster.port(1)) {
        EXPECT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
        EXPECT_EQ(client.call(30, {std::to_string(session.number), "", ""}).status, 2);
        // Joined at once: no redirect, the client stays at relay 1.
        EXPECT_EQ(client.handshake(session.number, "", ""), outcome::joined);
    }
    relay_client desk;
    created_session session;
    relay_client client;
};

TEST(RelayForward, AForwardedPipeCarriesBothWaysAndMuch) {
    relay_cluster cluster(forwarding);
    forwarded_pair pair(cluster);
    pair.desk.send_stream("hello");
    EXPECT_TRUE(eventually([&] { return pair.client.stream_bytes() == "hello"; }));
    pair.client.send_stream("back");
    EXPECT_TRUE(eventually([&] { return pair.desk.stream_bytes() == "back"; }));
    const std::string session = "session " + pair.session.id;
    EXPECT_TRUE(logs_soon(cluster.relay(1), session + ": client stream from 127.0.0.1 forwarded "
                                                      "to the relay at " + cluster.address(0)));
    EXPECT_TRUE(logs_soon(cluster.relay(0), "relay link for the client stream of " + session +
                                                " from 127.0.0.1"));
    EXPECT_TRUE(logs_soon(cluster.relay(0), session + ": desk and client joined"));

    // More than the link's and the connections' high-water marks, both ways
    // at once: back-pressure holds bytes back, it never drops them.
    const std::string block(256 * 1024, 'x');
    constexpr int blocks = 24;
    for (int i = 0; i < blocks; ++i) {
        pair.desk.send_stream(block);
        pair.client.send_stream(block);
    }
    const std::size_t total = blocks * block.size();
    EXPECT_TRUE(eventually([&] { return pair.client.stream_size() == 5 + total; }))
        << pair.client.stream_size();
    EXPECT_TRUE(eventually([&] { return pair.desk.stream_size() == 4 + total; }))
        << pair.desk.stream_size();
}

TEST(RelayForward, ADeskThatRejoinsAtAnotherRelayIsForwardedWithItsKey) {
    relay_cluster cluster(forwarding);
    relay_client desk(cluster.port(0));
    const created_session session = desk.create();
    ASSERT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
    desk.break_connection();
    // The desk comes back at relay 1, which forwards its stream to relay 0
    // (still alive, still holding the session); the client joins there.
    relay_client back(cluster.port(1));
    ASSERT_EQ(back.call(21, {session.id}).status, 2);
    EXPECT_EQ(back.handshake(-1, session.id, session.key), outcome::joined);
    relay_client client(cluster.port(0));
    ASSERT_EQ(client.call(30, {"", session.id, session.key}).status, 2);
    ASSERT_EQ(client.handshake(-1, session.id, session.key), outcome::joined);
    back.send_stream("desk again");
    client.send_stream("client here");
    EXPECT_TRUE(eventually([&] { return client.stream_bytes() == "desk again"; }));
    EXPECT_TRUE(eventually([&] { return back.stream_bytes() == "client here"; }));
    EXPECT_TRUE(logs_soon(cluster.relay(1), "session " + session.id +
                                                ": desk stream from 127.0.0.1 forwarded to the "
                                                "relay at " + cluster.address(0)));
    // Its key proven, the desk ends the session from where it came back.
    EXPECT_EQ(back.call(22).status, 2);
    EXPECT_TRUE(eventually([&] {
        return relay_client(cluster.port(2)).call(30, {"", session.id, session.key}).status == 1;
    }));
}

TEST(RelayForward, TheProgramsKeepAlivesKeepAQuietLinkOpen) {
    relay_cluster cluster(std::string(forwarding) + "idle_timeout = 2\nopening_timeout = 1\n");
    forwarded_pair pair(cluster);
    // Quiet streams for three idle time-outs; only the programs' keep-alives
    // go to their relays, and the client's relay passes them on over the link.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        pair.desk.mux().rpc()->keep_alive();
        pair.client.mux().rpc()->keep_alive();
    }
    pair.desk.send_stream("still here");
    EXPECT_TRUE(eventually([&] { return pair.client.stream_bytes() == "still here"; }));
    EXPECT_FALSE(pair.client.stream_broken());
    EXPECT_FALSE(cluster.relay(0).logged("idle for longer than the time-out"))
        << cluster.relay(0).log_text();
}

TEST(RelayForward, AForwardedPipeEndsWithEitherSideAndWithTheHoldingRelay) {
    relay_cluster cluster(forwarding);
    const struct {
        const char* name;
        std::function<void(forwarded_pair&)> end;
        bool desk_survivor;  // which side must see its stream broken
    } cases[] = {
        {"the desk breaks", [](forwarded_pair& p) { p.desk.break_connection(); }, false},
        {"the client breaks", [](forwarded_pair& p) { p.client.break_connection(); }, true},
        // Last: the holding relay stays down.
        {"the holding relay stops", [&](forwarded_pair&) { cluster.stop(0); }, false},
    };
    for (const auto& c : cases) {
        forwarded_pair pair(cluster);
        pair.desk.send_stream("up");
        ASSERT_TRUE(eventually([&] { return pair.client.stream_bytes() == "up"; })) << c.name;
        c.end(pair);
        relay_client& survivor = c.desk_survivor ? pair.desk : pair.client;
        EXPECT_TRUE(eventually([&] { return survivor.stream_broken(); })) << c.name;
    }
    EXPECT_TRUE(logs_soon(cluster.relay(1), "the link to the holding relay ended"));
}

TEST(RelayForward, ALinkWithoutTheSecretIsRefusedAndTakesNothing) {
    relay_cluster cluster(forwarding);
    relay_client desk(cluster.port(0));
    const created_session session = desk.create();
    ASSERT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
    const relay::link_claim claim{session.id, relay::side::client, "127.0.0.9", unix_now(), "n1"};
    const std::string claim_text = relay::link_claim_text(claim);
    relay::link_claim stale = claim;
    stale.time_s = 0;
    const std::string damaged = session.id + " client";
    const struct {
        const char* name;
        std::string opening;
        const char* why;
    } cases[] = {
        {"no proof", "QORMUX / HTTP/1.0\r\nRelay-Link: " + claim_text + "\r\n\r\n",
         "the relay link's proof does not match this relay's secret"},
        {"another secret", relay::link_opening(claim, "a guess"),
         "the relay link's proof does not match this relay's secret"},
        {"an old opening", relay::link_opening(stale, secret), "the relay link's time is -"},
        {"a damaged claim",
         "QORMUX / HTTP/1.0\r\nRelay-Link: " + damaged + "\r\nRelay-Proof: " +
             relay::link_proof(damaged, secret) + "\r\n\r\n",
         "the relay link claim has 2 words"},
    };
    const std::string handshake =
        "QORL / HTTP/1.0\r\nPort: " + std::to_string(session.number) + "\r\n\r\n";
    for (const auto& c : cases) {
        relay_test::raw_connection forged(cluster.port(0));
        forged.set_receive_timeout(20);
        forged.send_all(c.opening + relay_test::mux_frame(1, handshake));
        EXPECT_TRUE(forged.closed_by_peer()) << c.name;
        EXPECT_TRUE(eventually([&] {
            return cluster.relay(0).logged(std::string("relay link refused: ") + c.why);
        })) << c.name << "\n"
            << cluster.relay(0).log_text();
    }
    // The session's client side is still free: a real client takes it.
    relay_client client(cluster.port(0));
    ASSERT_EQ(client.call(30, {std::to_string(session.number), "", ""}).status, 2);
    EXPECT_EQ(client.handshake(session.number, "", ""), outcome::joined);
    EXPECT_FALSE(cluster.relay(0).logged("relay link for the"));
}

TEST(RelayForward, AReplayedLinkOpeningIsRefused) {
    relay_cluster cluster(forwarding);
    relay_client desk(cluster.port(0));
    const created_session session = desk.create();
    const relay::link_claim claim{session.id, relay::side::client, "127.0.0.1", unix_now(), "n"};
    const std::string opening = relay::link_opening(claim, secret);
    relay_test::raw_connection first(cluster.port(0));
    first.send_all(opening);
    ASSERT_TRUE(logs_soon(cluster.relay(0), "relay link for the client stream of session " +
                                                session.id + " from 127.0.0.1"));
    relay_test::raw_connection again(cluster.port(0));
    again.set_receive_timeout(20);
    again.send_all(opening);
    EXPECT_TRUE(again.closed_by_peer());
    EXPECT_TRUE(logs_soon(cluster.relay(0),
                          "relay link refused: this opening was used before (a replay)"));
}

TEST(RelayForward, ARelayWithoutASecretTakesNoLinks) {
    relay_test::relay_process relay;
    const relay::link_claim claim{"1:2", relay::side::desk, "127.0.0.1", unix_now(), "n"};
    relay_test::raw_connection forged(relay.port());
    forged.set_receive_timeout(20);
    forged.send_all(relay::link_opening(claim, ""));
    EXPECT_TRUE(forged.closed_by_peer());
    EXPECT_TRUE(eventually([&] {
        return relay.logged("relay link refused: this relay takes no relay links");
    })) << relay.log_text();
}

}  // namespace
