// Three real relays on one real Redis, driven by the client library: a
// session created at one relay is joined through another (whose handshake
// answer sends the stream to the relay holding the desk), session numbers
// are unique over all relays, failed joins at any relay count against one
// limit, and an outage of Redis refuses new sessions but not running pipes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/packet.h"
#include "relay/control_calls.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_cluster.h"
#include "tests/relay/relay_process.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using relay_test::created_session;
using relay_test::error_code_of;
using relay_test::relay_client;
using relay_test::relay_cluster;
using socket_test::eventually;
using outcome = mirn::session_verdict::outcome;
namespace codes = relay::call_error;

std::string number_text(const created_session& session) { return std::to_string(session.number); }

TEST(RelayCluster, AClientJoiningAtAnotherRelayIsSentToTheDesksRelay) {
    relay_cluster cluster("cross_relay = redirect\n");
    relay_client desk(cluster.port(0));
    const created_session session = desk.create();
    ASSERT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
    desk.send_stream("hello");

    // Relays B and C know the session by its code and by its id and key.
    for (const int other : {1, 2}) {
        relay_client client(cluster.port(other));
        ASSERT_EQ(client.call(30, {number_text(session), "", ""}).status, 2) << other;
        EXPECT_EQ(client.handshake(session.number, "", ""), outcome::redirected) << other;
        EXPECT_EQ(client.redirected_to(), cluster.address(0)) << other;
    }
    relay_client by_key(cluster.port(1));
    ASSERT_EQ(by_key.call(30, {"", session.id, session.key}).status, 2);
    EXPECT_EQ(by_key.handshake(-1, session.id, session.key), outcome::redirected);
    // A wrong key is as unknown at another relay as at the desk's.
    EXPECT_EQ(error_code_of(by_key.call(30, {"", session.id, session.key + "0"})),
              codes::no_such_session);

    // At the desk's relay the client meets the desk.
    relay_client client(cluster.port(0));
    ASSERT_EQ(client.call(30, {number_text(session), "", ""}).status, 2);
    ASSERT_EQ(client.handshake(session.number, "", ""), outcome::joined);
    EXPECT_TRUE(eventually([&] { return client.stream_bytes() == "hello"; }));
    client.send_stream("back");
    EXPECT_TRUE(eventually([&] { return desk.stream_bytes() == "back"; }));

    // Ended at the desk's relay, the session is unknown at the others.
    EXPECT_EQ(desk.call(22).status, 2);
    relay_client late(cluster.port(2));
    EXPECT_TRUE(eventually([&] {
        auto answer = late.call(30, {"", session.id, session.key});
        return answer.status == 1 && mirn::pop<int>(answer.rest) == codes::no_such_session;
    }));
}

TEST(RelayCluster, SessionNumbersAreUniqueOverAllRelays) {
    // Few numbers would make collisions certain; the relays draw from all
    // 65536, so this counts on Redis only for what it shares: each number
    // is given once, and a number taken at one relay is known at the others.
    relay_cluster cluster("max_sessions_per_connection = 64\n");
    std::set<int> numbers;
    std::vector<std::unique_ptr<relay_client>> desks;
    for (int i = 0; i < relay_cluster::size; ++i) {
        desks.push_back(std::make_unique<relay_client>(cluster.port(i)));
    }
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < relay_cluster::size; ++i) {
            const created_session session = desks[i]->create();
            EXPECT_TRUE(numbers.insert(session.number).second) << session.number;
            relay_client other(cluster.port((i + 1) % relay_cluster::size));
            EXPECT_EQ(other.call(30, {"", session.id, session.key}).status, 2);
        }
    }
    EXPECT_EQ(numbers.size(), 20u * relay_cluster::size);
}

TEST(RelayCluster, FailedJoinsAtAllRelaysCountAgainstOneLimit) {
    relay_cluster cluster("max_failed_joins = 3\n");
    relay_client desk(cluster.port(0));
    const created_session session = desk.create();
    // One failure at each relay: three in all, the limit of one address.
    for (int i = 0; i < relay_cluster::size; ++i) {
        relay_client guesser(cluster.port(i));
        EXPECT_EQ(error_code_of(guesser.call(30, {"", session.id + "9", session.key})),
                  codes::no_such_session)
            << i;
    }
    // Now even the right code is refused at every relay, as at one relay.
    for (int i = 0; i < relay_cluster::size; ++i) {
        relay_client client(cluster.port(i));
        EXPECT_EQ(error_code_of(client.call(30, {number_text(session), "", ""})),
                  codes::too_many_failures)
            << i;
    }
    EXPECT_TRUE(eventually([&] {
        return cluster.relay(2).logged("further joins from this address are refused") ||
               cluster.relay(1).logged("further joins from this address are refused") ||
               cluster.relay(0).logged("further joins from this address are refused");
    }));
}

TEST(RelayCluster, WithoutRedisPipesRunAndNewSessionsAreRefusedUntilItIsBack) {
    relay_cluster cluster;
    relay_client desk(cluster.port(0));
    const created_session session = desk.create();
    relay_client client(cluster.port(0));
    ASSERT_EQ(client.call(30, {number_text(session), "", ""}).status, 2);
    ASSERT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
    ASSERT_EQ(client.handshake(session.number, "", ""), outcome::joined);

    cluster.redis().stop();
    ASSERT_TRUE(eventually([&] { return cluster.relay(0).logged("redis: the connection to"); }));
    desk.send_stream("still here");
    EXPECT_TRUE(eventually([&] { return client.stream_bytes() == "still here"; }));
    relay_client refused(cluster.port(0));
    EXPECT_EQ(error_code_of(refused.call(11)), codes::no_free_session);
    EXPECT_TRUE(cluster.relay(0).logged(
        "session refused: the session directory cannot be reached: new sessions are refused "
        "until it is back"));

    cluster.redis().start();
    ASSERT_TRUE(relay_cluster::wait_for_redis(cluster.relay(0), 2));
    // Back with no data, Redis gets the running session's record again.
    relay_client fresh(cluster.port(0));
    EXPECT_TRUE(eventually([&] { return fresh.call(11).status == 3; }));
    ASSERT_TRUE(eventually([&] {
        return cluster.relay(0).logged("sessions held here are written again");
    }));
    ASSERT_TRUE(relay_cluster::wait_for_redis(cluster.relay(1), 2));
    relay_client rejoining(cluster.port(1));
    EXPECT_EQ(rejoining.call(30, {"", session.id, session.key}).status, 2);
    client.send_stream("and on");
    EXPECT_TRUE(eventually([&] { return desk.stream_bytes() == "and on"; }));
}

TEST(RelayCluster, ARedisThatHangsIsLeftAndFoundAgain) {
    relay_cluster cluster;
    cluster.redis().pause();
    {
        relay_client desk(cluster.port(0));
        EXPECT_EQ(error_code_of(desk.call(11)), codes::no_free_session);
    }
    EXPECT_TRUE(cluster.relay(0).logged("did not answer within"));
    cluster.redis().resume();
    EXPECT_TRUE(eventually([&] { return relay_client(cluster.port(0)).call(11).status == 3; }));
}

TEST(RelayCluster, UnusableSharedSettingsStopTheStartNamingTheKey) {
    const std::string head = "[relay]\nports = 0\n";
    const struct {
        const char* settings;
        const char* named;
    } cases[] = {
        {"redis = 127.0.0.1\npublic_address = 127.0.0.1:7615\n", "redis = \"127.0.0.1\""},
        {"redis = 127.0.0.1:70000\npublic_address = 127.0.0.1:7615\n", "above 65535"},
        {"redis = 127.0.0.1:0\npublic_address = 127.0.0.1:7615\n", "port 0 cannot be reached"},
        {"redis = 127.0.0.1:6379\n", "need public_address"},
        {"redis = 127.0.0.1:6379\npublic_address = relay.example\n", "public_address"},
        {"cross_relay = sideways\n", "it is redirect or forward"},
        {"redis = 127.0.0.1:6379\npublic_address = 127.0.0.1:7615\ncross_relay = forward\n",
         "need relay_secret (or redis_password)"},
    };
    for (const auto& bad : cases) {
        const auto run = relay_test::failed_start(head + bad.settings);
        EXPECT_EQ(run.exit_code, 1) << bad.settings << run.output;
        EXPECT_NE(run.output.find(bad.named), std::string::npos) << bad.settings << run.output;
        EXPECT_EQ(run.output.find("listening on"), std::string::npos) << bad.settings;
    }
}

}  // namespace
