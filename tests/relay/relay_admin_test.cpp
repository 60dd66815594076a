// The admin port: an operator has the relay call the desk or the client of
// a session with a text on its RPC link, as the client library's RPC sink
// sees it; bad commands get an error answer and harm nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/relay/raw_mux.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using relay_test::raw_connection;
using relay_test::relay_client;
using relay_test::relay_process;
using socket_test::eventually;
using outcome = mirn::session_verdict::outcome;

// Each test starts from one relay with an admin port and one session that a desk and a client have
// both joined.
struct admin_fixture {
    // With admin_port set to 0 the tests find the admin port afterwards through port_of("admin").
    relay_process relay{"admin_port = 0\n"};
    // Members are built in declaration order, so relay must stay declared before desk and client,
    // which read relay.port().
    relay_client desk{relay.port()};
    relay_client client{relay.port()};
    relay_test::created_session session;

    admin_fixture() {
        session = desk.create();
        // Call 30 with the session number and an empty id and key must answer status 2 before the
        // client can handshake by number on the next lines.
        EXPECT_EQ(client.call(30, {std::to_string(session.number), "", ""}).status, 2);
        EXPECT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
        EXPECT_EQ(client.handshake(session.number, "", ""), outcome::joined);
    }

    // Each command is expected to get exactly one answer line; a command answered with none or two
    // would leave every later read out of step.
    std::string command(raw_connection& admin, const std::string& line) {
        admin.send_all(line + "\n");
        return admin.read_line();
    }
};

TEST(RelayAdmin, MessageReachesTheChosenSideAndItsAnswerIsLogged) {
    admin_fixture f;
    raw_connection admin(f.relay.port_of("admin"));
    const std::string number = std::to_string(f.session.number);
    EXPECT_EQ(f.command(admin, "message " + number + " client Server restarts in 5 minutes"), "ok");
    // The trailing carriage return is dropped: the desk receives "first", as checked below.
    EXPECT_EQ(f.command(admin, "message " + number + " desk first\r"), "ok");
    // The id as the log prints it names the session as well.
    ASSERT_TRUE(f.relay.logged("session " + f.session.id + ":"));
    // The id form of the session, as the log prints it, reaches the same session as its number.
    EXPECT_EQ(f.command(admin, "message " + f.session.id + " desk second"), "ok");
    // The relay calls the sides on their own RPC links, so the test waits for the texts to arrive
    // instead of reading them at once.
    EXPECT_TRUE(eventually([&] { return f.client.relay_texts().size() == 1; }));
    EXPECT_EQ(f.client.relay_texts(),
              std::vector<std::string>{"Server restarts in 5 minutes"});
    EXPECT_TRUE(eventually([&] { return f.desk.relay_texts().size() == 2; }));
    EXPECT_EQ(f.desk.relay_texts(), (std::vector<std::string>{"first", "second"}));
    // The logged answer is the one program_rpc_sink gives to every text it receives.
    EXPECT_TRUE(eventually([&] {
        return f.relay.logged("\"Server restarts in 5 minutes\" answered \"ok\"") &&
               f.relay.logged("\"second\" answered \"ok\"");
    }));
    // The calls did not disturb the control link or the pipe.
    EXPECT_EQ(f.desk.call(23).status, 2);
    f.desk.send_stream("still piped");
    EXPECT_TRUE(eventually([&] { return f.client.stream_bytes() == "still piped"; }));
}

TEST(RelayAdmin, BadCommandsAreAnsweredWithTheirError) {
    admin_fixture f;
    // A second session whose desk never handshakes, so the client-side error case has a session
    // with no client attached.
    relay_client lone_desk(f.relay.port());
    const auto lone = lone_desk.create();  // no stream handshaken yet
    raw_connection admin(f.relay.port_of("admin"));
    const std::string number = std::to_string(f.session.number);
    struct bad_command {
        std::string line;
        std::string answer;
    };
    const bad_command cases[] = {
        {"", "error unknown command"},
        {"shutdown now", "error unknown command"},
        {"message", "error the session number is not a number"},
        {"message x desk hi", "error the session number is not a number"},
        {"message 70000 desk hi", "error the session number is above 65535"},
        {"message " + number + " nobody hi", "error the side is neither desk nor client"},
        {"message " + number + " desk", "error the text is missing"},
        {"message " + std::to_string(lone.number) + " client hi",
         "error session " + std::to_string(lone.number) + " has no client connected"},
        {"end", "error the session number is not a number"},
        {"end " + number + " now", "error end takes only the session"},
        {"message " + number + ":x desk hi", "error the session id is not two numbers"},
        {"end " + number + ":", "error the session id is not two numbers"},
        {"end :1", "error the session number is not a number"},
        // The number of this session with another second number: no such id.
        {"message " + number + ":99999999999999999999 desk hi",
         "error no session " + number + ":99999999999999999999"},
        {"end " + number + ":99999999999999999999",
         "error no session " + number + ":99999999999999999999"},
    };
    for (const auto& bad : cases) {
        // rfind with position 0 only checks that the answer starts with the expected text, so the
        // relay may add detail after it.
        EXPECT_EQ(f.command(admin, bad.line).rfind(bad.answer, 0), 0u) << bad.line;
    }
    // None of the bad commands may have reached either side of the session.
    EXPECT_TRUE(f.desk.relay_texts().empty());
    EXPECT_TRUE(f.client.relay_texts().empty());

    // A line above the bound ends that admin connection only.
    admin.send_all(std::string(5000, 'm'));
    EXPECT_EQ(admin.read_line().rfind("error the line is longer", 0), 0u);
    EXPECT_TRUE(admin.closed_by_peer());
    // A new admin connection still works and reaches the desk, so only the offending connection
    // was closed.
    raw_connection next(f.relay.port_of("admin"));
    EXPECT_EQ(f.command(next, "message " + number + " desk hi"), "ok");
    EXPECT_TRUE(eventually([&] { return f.desk.relay_texts().size() == 1; }));
}

TEST(RelayAdmin, EndTakesTheSessionIdTheLogShows) {
    admin_fixture f;
    ASSERT_TRUE(f.relay.logged("session " + f.session.id + ":"));
    raw_connection admin(f.relay.port_of("admin"));
    EXPECT_EQ(f.command(admin, "end " + f.session.id), "ok");
    EXPECT_TRUE(eventually([&] {
        return f.relay.logged("session " + f.session.id + ": ended by the operator");
    }));
    // Once ended, the same id is unknown, so a second end gets the no-session error.
    EXPECT_EQ(f.command(admin, "end " + f.session.id), "error no session " + f.session.id);
}

}  // namespace
