// The real desk and client programs against three real relays that share
// their sessions in one real Redis: the client joins at another relay than
// the desk's and is sent on to it, and when the desk's relay stops and
// starts again both sides rejoin the same session there.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/session_pair.h"
#include "tests/relay/relay_cluster.h"

namespace {

using qor_test::connect_pair;
using qor_test::local;
using qor_test::relay_logged;
using qor_test::session_pair;
using relay_test::relay_cluster;

TEST(RelayClusterSession, AClientAtAnotherRelayMeetsTheDeskAndBothRejoinARestartedRelay) {
    relay_cluster cluster;
    session_pair pair(cluster.address(0));
    ASSERT_TRUE(connect_pair(pair, {}, {"--relay", cluster.address(1)}));
    const std::string session = "session " + pair.session_id;
    EXPECT_TRUE(relay_logged(cluster.relay(1),
                             session + ": client stream from 127.0.0.1 sent to the relay at " +
                                 cluster.address(0)))
        << cluster.relay(1).log_text();
    EXPECT_TRUE(relay_logged(cluster.relay(0), session + ": desk and client joined"))
        << cluster.relay(0).log_text();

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
    pair.desk().stop();
    pair.client().stop();
}

}  // namespace
