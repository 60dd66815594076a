// The real desk and client programs against three real relays that share
// their sessions in one real Redis: the client joins at another relay than
// the desk's and meets the desk, sent on to the desk's relay by the
// handshake answer or carried there over a link from its own relay; the two
// chat both ways; and when the desk's relay stops and starts again both
// sides rejoin the same session there and chat again.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/session_pair.h"
#include "tests/relay/relay_cluster.h"

namespace {

using qor_test::chat_both_ways;
using qor_test::connect_pair;
using qor_test::relay_logged;
using qor_test::session_pair;
using relay_test::relay_cluster;

struct cross_relay_case {
    const char* name;
    const char* settings;  // for every relay
    const char* logged;    // what relay B logs of the client's stream
};

class RelayClusterSession : public ::testing::TestWithParam<cross_relay_case> {};

TEST_P(RelayClusterSession, AClientAtAnotherRelayMeetsTheDeskAndBothRejoinARestartedRelay) {
    relay_cluster cluster(GetParam().settings);
    session_pair pair(cluster.address(0));
    ASSERT_TRUE(connect_pair(pair, {"--console"},
                             {"--console", "--relay", cluster.address(1)}));
    const std::string session = "session " + pair.session_id;
    EXPECT_TRUE(relay_logged(cluster.relay(1), session + ": client stream from 127.0.0.1 " +
                                                   GetParam().logged + " " + cluster.address(0)))
        << cluster.relay(1).log_text();
    EXPECT_TRUE(relay_logged(cluster.relay(0), session + ": desk and client joined"))
        << cluster.relay(0).log_text();
    chat_both_ways(pair, "before the restart");

    cluster.stop(0);
    for (const auto* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_TRUE(side->wait_for_log("chat: The connection was interrupted"))
            << pair.diagnostics();
    }
    cluster.start(0);
    for (const auto* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_TRUE(side->wait_for_log("chat: The connection is back.",
                                       std::chrono::seconds(90)))
            << pair.diagnostics();
    }
    EXPECT_TRUE(relay_logged(cluster.relay(0), session + ": desk rejoined"))
        << cluster.relay(0).log_text();
    EXPECT_TRUE(relay_logged(cluster.relay(0), session + ": desk and client joined"))
        << cluster.relay(0).log_text();
    chat_both_ways(pair, "after the restart");
    pair.desk().stop();
    pair.client().stop();
}

INSTANTIATE_TEST_SUITE_P(
    CrossRelay, RelayClusterSession,
    ::testing::Values(
        cross_relay_case{"Redirect", "cross_relay = redirect\n", "sent to the relay at"},
        cross_relay_case{"Forward", "cross_relay = forward\n", "forwarded to the relay at"}),
    [](const ::testing::TestParamInfo<cross_relay_case>& info) { return info.param.name; });

}  // namespace
