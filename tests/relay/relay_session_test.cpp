// The real qor-relay against the client library: sessions created, joined,
// piped, rejoined after a break and ended; logins; refused joins; unknown
// calls and keep-alives.
#include <gtest/gtest.h>

#include <string>

#include "core/md5.h"
#include "core/packet.h"
#include "relay/control_calls.h"
#include "rpt/message_transport.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"
#include "tests/rpt/in_process_relay.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using relay_test::created_session;
using relay_test::error_code_of;
using relay_test::relay_client;
using relay_test::relay_process;
using socket_test::eventually;
using outcome = mirn::session_verdict::outcome;
namespace codes = relay::call_error;

// A desk that created a session and a client that joined it, their streams piped.
struct joined_pair {
    relay_client desk;
    relay_client client;
    created_session session;

    explicit joined_pair(std::uint16_t port) : desk(port), client(port) {
        session = desk.create();
        EXPECT_EQ(desk.call(23).status, 2);
        EXPECT_EQ(client.call(30, {std::to_string(session.number), "", ""}).status, 2);
        // The desk's answer does not wait for the client; its bytes wait for it.
        EXPECT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
        desk.send_stream("early");
        EXPECT_EQ(client.handshake(session.number, "", ""), outcome::joined);
    }
};

TEST(RelaySession, CreateJoinAndPipeBytesBothWays) {
    relay_process relay;
    relay_client desk(relay.port());
    EXPECT_EQ(desk.call(10).status, 3);  // no accounts: no login required
    joined_pair pair(relay.port());
    EXPECT_EQ(pair.session.id, std::to_string(pair.session.number) + ":" +
                                   std::to_string(pair.session.second));
    EXPECT_GE(pair.session.key.size(), 32u);  // 128 bits as hexadecimal digits
    EXPECT_TRUE(eventually([&] { return pair.client.stream_bytes() == "early"; }));
    pair.client.send_stream("to the desk");
    pair.desk.send_stream(" and more");
    EXPECT_TRUE(eventually([&] { return pair.desk.stream_bytes() == "to the desk"; }));
    EXPECT_TRUE(eventually([&] { return pair.client.stream_bytes() == "early and more"; }));
    EXPECT_TRUE(eventually([&] { return relay.logged("desk and client joined"); }));

    // A second session gets another number and key.
    const created_session other = desk.create();
    EXPECT_NE(other.number, pair.session.number);
    EXPECT_NE(other.key, pair.session.key);
}

TEST(RelaySession, LoginQueryAnswersNoLoginWithoutAccounts) {
    relay_process relay;
    relay_client desk(relay.port());
    auto answer = desk.call(10);
    ASSERT_EQ(answer.status, 3);
    EXPECT_FALSE(mirn::pop<bool>(answer.rest));
}

TEST(RelaySession, BothSidesRejoinWithIdAndKeyAfterABreak) {
    relay_process relay;
    created_session session;
    {
        joined_pair pair(relay.port());
        session = pair.session;
        EXPECT_TRUE(eventually([&] { return pair.client.stream_bytes() == "early"; }));
        // One side's break takes the other side's connection too.
        pair.desk.break_connection();
        EXPECT_TRUE(eventually([&] { return pair.client.stream_broken(); }));
    }
    relay_client desk(relay.port());
    relay_client client(relay.port());
    EXPECT_EQ(desk.call(21, {session.id}).status, 2);
    EXPECT_EQ(client.call(30, {"", session.id, session.key}).status, 2);
    EXPECT_EQ(client.handshake(-1, session.id, session.key), outcome::joined);
    EXPECT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
    desk.send_stream("again");
    client.send_stream("welcome back");
    EXPECT_TRUE(eventually([&] { return client.stream_bytes() == "again"; }));
    EXPECT_TRUE(eventually([&] { return desk.stream_bytes() == "welcome back"; }));
}

TEST(RelaySession, EndOfSessionFreesItAndItsPipeEndsWithTheDesk) {
    relay_process relay;
    joined_pair pair(relay.port());
    EXPECT_TRUE(eventually([&] { return pair.client.stream_bytes() == "early"; }));
    // What the desk sends after ending the session (its goodbye) still
    // reaches the client; the pipe ends when the desk leaves.
    EXPECT_EQ(pair.desk.call(22).status, 2);
    pair.desk.send_stream(" bye");
    EXPECT_TRUE(eventually([&] { return pair.client.stream_bytes() == "early bye"; }));
    EXPECT_FALSE(pair.client.stream_broken());
    EXPECT_EQ(pair.desk.call(23).status, 2);
    pair.desk.break_connection();
    EXPECT_TRUE(eventually([&] { return pair.client.stream_broken(); }));
    relay_client late(relay.port());
    EXPECT_EQ(error_code_of(late.call(30, {"", pair.session.id, pair.session.key})), codes::no_such_session);
    EXPECT_TRUE(eventually([&] { return relay.logged("ended by"); }));
}

TEST(RelaySession, SessionExpiresWhenBothSidesStayAwayPastTheGracePeriod) {
    relay_process relay("grace_period = 1\n");
    created_session session;
    {
        relay_client desk(relay.port());
        session = desk.create();
    }
    EXPECT_TRUE(eventually([&] { return relay.logged("session " + session.id + ": expired"); }));
    relay_client client(relay.port());
    EXPECT_EQ(error_code_of(client.call(30, {"", session.id, session.key})), codes::no_such_session);
}

TEST(RelaySession, RefusedJoinsAndHandshakes) {
    relay_process relay("max_failed_joins = 3\n");
    relay_client desk(relay.port());
    const created_session session = desk.create();
    EXPECT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
    relay_client client(relay.port());
    // A handshake before any join call on this connection.
    EXPECT_EQ(client.handshake(session.number, "", ""), outcome::refused);
    // A wrong key.
    EXPECT_EQ(error_code_of(client.call(30, {"", session.id, "wrong"})), codes::no_such_session);
    EXPECT_EQ(client.call(30, {std::to_string(session.number), "", ""}).status, 2);
    EXPECT_EQ(client.handshake(-1, session.id, "wrong"), outcome::refused);
    // The third failure blocks the address: even a right join is refused now.
    EXPECT_EQ(error_code_of(client.call(30, {"99999", "", ""})), codes::no_such_session);
    EXPECT_EQ(error_code_of(client.call(30, {"", session.id, session.key})), codes::too_many_failures);
    EXPECT_TRUE(eventually([&] { return relay.logged("refused for a minute"); }));
    // The blocked address's handshakes are refused too; the desk's control
    // connection is not harmed.
    EXPECT_EQ(client.handshake(session.number, "", ""), outcome::refused);
    EXPECT_EQ(desk.call(23).status, 2);
}

TEST(RelaySession, BlockedAddressCannotRejoinEither) {
    relay_process relay("max_failed_joins = 2\n");
    relay_client desk(relay.port());
    const created_session session = desk.create();
    relay_client guesser(relay.port());
    // Rejoins of unknown ids count as failed joins: the second blocks the address.
    EXPECT_EQ(error_code_of(guesser.call(21, {"none:1"})), codes::no_such_session);
    EXPECT_EQ(error_code_of(guesser.call(21, {"none:2"})), codes::no_such_session);
    // Now every rejoin from it is refused before the id is looked at, even
    // one of a session that exists, so it cannot keep testing ids.
    EXPECT_EQ(error_code_of(guesser.call(21, {"none:3"})), codes::too_many_failures);
    EXPECT_EQ(error_code_of(guesser.call(21, {session.id})), codes::too_many_failures);
    EXPECT_EQ(error_code_of(guesser.call(30, {"", session.id, session.key})), codes::too_many_failures);
    EXPECT_TRUE(eventually([&] { return relay.logged("rejoin refused, too many failed joins"); }));
}

TEST(RelaySession, LoginWithChallenge) {
    relay_process relay("accounts = anna:pass word, ben:x\n");
    relay_client desk(relay.port());
    auto required = desk.call(10);
    ASSERT_EQ(required.status, 3);
    EXPECT_TRUE(mirn::pop<bool>(required.rest));
    EXPECT_EQ(error_code_of(desk.call(11)), codes::login_required);

    const auto login = [&](const std::string& user, const std::string& password) {
        auto challenge = desk.call(8);
        EXPECT_EQ(challenge.status, 3);
        const std::string text = mirn::pop<std::string>(challenge.rest);
        return desk.call(9, {user, xstd::md5_digest(password + text)});
    };
    EXPECT_EQ(error_code_of(login("anna", "wrong")), codes::login_failed);
    EXPECT_EQ(error_code_of(login("nobody", "pass word")), codes::login_failed);
    // A digest without a fresh challenge is refused.
    EXPECT_EQ(error_code_of(desk.call(9, {"anna", xstd::md5_digest("pass word")})), codes::login_failed);
    EXPECT_EQ(login("anna", "pass word").status, 2);
    desk.create();
}

TEST(RelaySession, ControlCallsAnswerKnownAndRefuseUnknownCalls) {
    relay_process relay("servers = relay2.example:7615, relay3.example:7615\n");
    relay_client desk(relay.port());
    auto servers = desk.call(27);
    ASSERT_EQ(servers.status, 3);
    EXPECT_EQ(mirn::pop<std::uint32_t>(servers.rest), 2u);
    EXPECT_EQ(mirn::pop<std::string>(servers.rest), "relay2.example:7615");
    EXPECT_EQ(mirn::pop<std::string>(servers.rest), "relay3.example:7615");
    auto plugins = desk.call(29);
    ASSERT_EQ(plugins.status, 3);
    EXPECT_EQ(mirn::pop<std::uint32_t>(plugins.rest), 0u);
    for (const int call : {13, 16, 18, 24, 31}) {
        EXPECT_EQ(desk.call(call, {"text"}).status, 2) << call;
    }
    mirn::packet options;
    mirn::push(options, std::uint16_t{0});
    mirn::push(options, std::uint16_t{80});
    mirn::push(options, true);
    mirn::push(options, false);
    EXPECT_EQ(desk.call_packet(25, options).status, 2);
    EXPECT_EQ(error_code_of(desk.call(77)), codes::unknown_call);
    EXPECT_EQ(error_code_of(desk.call(30)), codes::bad_request);  // arguments missing
    // A keep-alive is answered with one of the relay's own.
    desk.mux().rpc()->keep_alive();
    EXPECT_TRUE(eventually([&] { return desk.keep_alives() == 1; }));
}

TEST(RelaySession, NamedMessagesAreLogged) {
    relay_process relay;
    relay_client desk(relay.port());
    mirn::object<relay_test::message_recorder> replies(new relay_test::message_recorder);
    mirn::object<rptMsg> messages(new rptMsg(replies, true));
    messages->attach(desk.mux().sub_channel_2(messages));
    mirn::packet payload;
    mirn::push(payload, std::string("desk-1"));
    messages->send("id", payload);
    EXPECT_TRUE(eventually([&] { return relay.logged("message [id]: [desk-1]"); }));
    messages->close();
}

}  // namespace
