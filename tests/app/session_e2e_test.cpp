// Sessions between the real programs through the real relay: a desk creates
// a session and hands out its code, a client joins with it, both connect,
// survive a cut path and end the session; and the ways a session fails to
// start reach the user as the relay's or the network's error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/canned_server.h"
#include "tests/app/program_process.h"
#include "tests/app/session_pair.h"
#include "tests/app/session_test_support.h"
#include "tests/app/tcp_forwarder.h"
#include "tests/relay/raw_mux.h"
#include "tests/relay/relay_process.h"
#include "tests/transports/ssl_test_files.h"

namespace {

using qor_test::notification;
using qor_test::notification_socket;
using qor_test::program_folder;
using qor_test::program_process;
using relay_test::relay_process;

using qor_test::connect_pair;
using qor_test::exited_cleanly;
using qor_test::local;
using qor_test::notify_code;
using qor_test::occurrences;
using qor_test::notify_connected;
using qor_test::notify_id_first;
using qor_test::notify_id_second;
using qor_test::relay_logged;
using qor_test::session_pair;

// The desk is started first and hands out the code. The client joins with that code and with
// --auto-close, so it exits when the session ends.
TEST(SessionEndToEnd, DeskCodeClientJoinConnectAndTheDeskEndsTheSession) {
    relay_process relay;
    session_pair pair(local(relay.port()));
    const std::string code = pair.start_desk();
    ASSERT_FALSE(code.empty()) << pair.diagnostics();

    // The session id "first:second" is announced in two notifications.
    ASSERT_TRUE(qor_test::wait_for_notification(pair.desk_notes, notify_id_second, pair.desk_seen));
    // The two notification values joined with ":" must equal the session id the pair read from the
    // desk.
    const std::string announced = std::to_string(qor_test::value_of(pair.desk_seen, notify_id_first)) +
                                  ":" +
                                  std::to_string(qor_test::value_of(pair.desk_seen, notify_id_second));
    EXPECT_EQ(announced, pair.session_id);

    pair.start_client(code, {"--auto-close"});
    ASSERT_TRUE(qor_test::wait_for_notification(pair.client_notes, notify_code, pair.client_seen));
    // The client also announces the code it joined with, as a notification value.
    EXPECT_EQ(std::to_string(qor_test::value_of(pair.client_seen, notify_code)), code);
    ASSERT_TRUE(pair.both_connected()) << pair.diagnostics();
    EXPECT_TRUE(relay.logged("desk and client joined"));

    // The desk is closed: it ends the session, the client sees the end and,
    // asked to close with the session, ends too.
    ::kill(pair.desk().pid(), SIGTERM);
    // The client is waited for first: it ends because of auto-close once the desk's end of the
    // session reaches it.
    EXPECT_TRUE(exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(relay.logged("ended by")) << pair.diagnostics();
    // Notification 0 on the client's socket marks the end of the session, and it must arrive
    // within 5 s.
    EXPECT_TRUE(qor_test::wait_for_notification(pair.client_notes, 0, pair.client_seen,
                                                std::chrono::seconds(5)));
}

TEST(SessionEndToEnd, CtrlCLogsOffAndASecondCtrlCQuitsAtOnce) {
    relay_process relay;
    session_pair pair(local(relay.port()));
    const std::string code = pair.start_desk();
    ASSERT_FALSE(code.empty()) << pair.diagnostics();
    pair.start_client(code);
    ASSERT_TRUE(pair.both_connected()) << pair.diagnostics();

    // A frozen client never answers the desk's "close_connection", so the
    // desk's log-off waits (up to 10 s) and the second Ctrl+C comes during it.
    ::kill(pair.client().pid(), SIGSTOP);
    ::kill(pair.desk().pid(), SIGINT);
    // The first interrupt starts the log-off, which is written to standard error; then
    // "close_connection" is sent to the frozen client.
    ASSERT_TRUE(pair.desk().wait_for_log("qordesk: interrupted: logging off"))
        << pair.diagnostics();
    ASSERT_TRUE(pair.desk_folder().wait_for_log("sending close_connection"))
        << pair.diagnostics();
    ::kill(pair.desk().pid(), SIGINT);
    // The second interrupt ends the process by SIGINT itself, not by a normal exit.
    const int status = pair.desk().wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_NE(pair.desk().standard_error().find("qordesk: interrupted again: quitting at once"),
              std::string::npos)
        << pair.desk().standard_error();
    // Even when quitting at once, the desk leaves no exit semaphore for its pid and removes its
    // working files.
    EXPECT_FALSE(qor_test::exit_semaphore_left(pair.desk().pid()));
    for (const char* name : {"logfile.log", "gui_start.out", "code.txt"}) {
        EXPECT_FALSE(std::filesystem::exists(pair.desk_folder().file(name))) << name;
    }
}

TEST(SessionEndToEnd, TheRelayOptionReplacesTheConfiguredServer) {
    relay_process relay;
    // "-1" is the server value the sample configuration gives, so only --relay points the desk at
    // this relay, which then logs the session.
    session_pair pair("-1");
    const std::string code = pair.start_desk({"--relay", local(relay.port())});
    ASSERT_FALSE(code.empty()) << pair.diagnostics();
    EXPECT_TRUE(relay.logged("session " + pair.session_id));
    EXPECT_NE(pair.desk().standard_error().find("qordesk: session code " + code), std::string::npos)
        << pair.desk().standard_error();
}

TEST(SessionEndToEnd, ACutPathIsRejoinedWithTheSameSession) {
    relay_process relay;
    // The forwarder sits between both programs and the relay, so cut() breaks both paths without
    // stopping the relay.
    qor_test::tcp_forwarder path(relay.port());
    session_pair pair(local(path.port()));
    ASSERT_TRUE(connect_pair(pair));

    path.cut();
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        // Each side tells its chat about the break and then about the return.
        EXPECT_TRUE(side->wait_for_log("chat: The connection was interrupted"))
            << pair.diagnostics();
        EXPECT_TRUE(side->wait_for_log("chat: The connection is back.")) << pair.diagnostics();
    }
    EXPECT_TRUE(relay_logged(relay, "session " + pair.session_id + ": desk rejoined"))
        << pair.diagnostics();
    EXPECT_TRUE(relay_logged(relay, "session " + pair.session_id + ": client joined from"));
    // Four accepted connections: each side's first join plus its rejoin after the cut.
    EXPECT_EQ(path.accepted(), 4);
}

// The seconds of each "the next attempt in N s" in `log`, in order.
std::vector<int> announced_waits(const std::string& log) {
    // The text that comes before each announced delay in the client's log.
    const std::string marker = "ms after it connected: the next attempt in ";
    std::vector<int> waits;
    // Searching on from at + 1 finds each announcement exactly once.
    for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        // atoi reads the digits right after the marker and stops at the following " s".
        waits.push_back(std::atoi(log.c_str() + at + marker.size()));
    }
    return waits;
}

TEST(SessionEndToEnd, APathCutRightAfterEachRejoinIsRetriedWithGrowingDelays) {
    relay_process relay;
    qor_test::tcp_forwarder path(relay.port());
    session_pair pair(local(path.port()));
    ASSERT_TRUE(connect_pair(pair));

    // Each time the client's channel is back, its path is cut at once.
    const std::string connected = "channel connected";
    // Four cuts, each made as soon as a new "channel connected" appears in the client's log, so
    // each channel breaks right after it connects.
    for (int round = 0; round < 4; ++round) {
        const std::size_t before = occurrences(pair.client_folder().log(), connected);
        path.cut();
        bool back = false;
        // Up to 2400 polls of 25 ms, 60 s per round, for the channel to come back.
        for (int i = 0; i < 2400 && !back; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            back = occurrences(pair.client_folder().log(), connected) > before;
        }
        ASSERT_TRUE(back) << "round " << round << "\n" << pair.diagnostics();
    }
    const std::vector<int> waits = announced_waits(pair.client_folder().log());
    ASSERT_GE(waits.size(), 3u) << pair.diagnostics();
    // Each announced wait must be longer than the one before it.
    for (std::size_t i = 1; i < waits.size(); ++i) EXPECT_GT(waits[i], waits[i - 1]) << i;
}

TEST(SessionEndToEnd, TheRelayEndsTheSessionAndBothSidesClose) {
    // The relay gets an admin listener, whose port port_of("admin") returns.
    relay_process relay("admin_port = 0\n");
    session_pair pair(local(relay.port()));
    const std::string code = pair.start_desk({"--auto-close"});
    ASSERT_FALSE(code.empty()) << pair.diagnostics();
    pair.start_client(code, {"--auto-close"});
    ASSERT_TRUE(pair.both_connected()) << pair.diagnostics();

    relay_test::raw_connection admin(relay.port_of("admin"));
    // The session number is the part of the id before ':'. The relay answers "ok" to the end
    // command.
    admin.send_all("end " + pair.session_id.substr(0, pair.session_id.find(':')) + "\n");
    EXPECT_EQ(admin.read_line(), "ok");
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        // Both sides show the relay's end notice in the chat, under the server's label, before
        // closing.
        EXPECT_TRUE(side->wait_for_log("chat: <font color=e0137c><b>Conference Proxy:</b>"
                                       "<font color=000000> The server has ended this session."))
            << pair.diagnostics();
    }
    EXPECT_TRUE(exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
}

TEST(SessionEndToEnd, TheTranscriptTheServerAskedForIsPostedWhenTheSessionEnds) {
    relay_process relay("admin_port = 0\n");
    session_pair pair(local(relay.port()));
    const std::string code = pair.start_desk();
    ASSERT_FALSE(code.empty()) << pair.diagnostics();
    pair.start_client(code, {"--auto-close"});
    ASSERT_TRUE(pair.both_connected()) << pair.diagnostics();

    relay_test::raw_connection admin(relay.port_of("admin"));
    const std::string number = pair.session_id.substr(0, pair.session_id.find(':'));
    // The admin asks the client of this session for its chat transcript, and the relay logs the
    // client's "ok".
    admin.send_all("message " + number + " client send_chat_transcript\n");
    EXPECT_EQ(admin.read_line(), "ok");
    ASSERT_TRUE(relay_logged(relay, "\"send_chat_transcript\" answered \"ok\""));

    ::kill(pair.desk().pid(), SIGTERM);
    // The client posts its results on a connection of its own, then closes.
    EXPECT_TRUE(relay_logged(relay, "message [software_type]: [client]")) << pair.diagnostics();
    // After the desk ends, the relay logs the client's results message.
    EXPECT_TRUE(relay_logged(relay, "message [message]:")) << pair.diagnostics();
    EXPECT_TRUE(exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
}

TEST(SessionEndToEnd, TwoPeopleChatFromTerminalsAndTheTranscriptReachesTheServer) {
    relay_process relay("admin_port = 0\n");
    session_pair pair(local(relay.port()));
    // With --console the test types chat lines into each program and reads the shown chat from its
    // stdout.txt.
    const std::string code = pair.start_desk({"--console"});
    ASSERT_FALSE(code.empty()) << pair.diagnostics();
    pair.start_client(code, {"--console", "--auto-close"});
    ASSERT_TRUE(pair.both_connected()) << pair.diagnostics();
    relay_test::raw_connection admin(relay.port_of("admin"));
    const std::string number = pair.session_id.substr(0, pair.session_id.find(':'));
    admin.send_all("message " + number + " client send_chat_transcript\n");
    EXPECT_EQ(admin.read_line(), "ok");

    // The greeting holds non-ASCII bytes, and both sides must show it byte for byte.
    const std::string greeting = "Gr\xC3\xBC\xC3\x9F" "e vom Desk \xE2\x82\xAC";
    pair.desk().type_line(greeting);
    // A line starting with "proxylog" goes to the relay as call 13 and is shown on neither side.
    pair.desk().type_line("proxylog for the relay only");
    // 600 characters, longer than the 512 that each side shows.
    pair.client().type_line(std::string(600, 'x'));
    // Each side shows both lines, time first; the client's long line is cut at 512.
    for (program_process* side : {&pair.desk(), &pair.client()}) {
        EXPECT_TRUE(side->wait_for_text("stdout.txt", " Desk : " + greeting + "\n"))
            << pair.diagnostics();
        EXPECT_TRUE(side->wait_for_text("stdout.txt", " Client : " + std::string(512, 'x') + "\n"))
            << pair.diagnostics();
    }
    EXPECT_TRUE(relay_logged(relay, "call 13 \"proxylog for the relay only\""));
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_EQ(qor_test::read_file(side->file("stdout.txt")).find("proxylog"), std::string::npos);
    }

    ::kill(pair.desk().pid(), SIGTERM);
    // The client's results: its transcript holds the conversation, twice
    // (markup and plain) with the 512 characters of its own line.
    ASSERT_TRUE(relay_logged(relay, "message [message]:")) << pair.diagnostics();
    const std::string log = relay.log_text();
    // Captures the byte count of each results message the relay logs. The largest must exceed
    // 1024, because the transcript holds the client's 512-character line twice.
    const std::regex results(R"(message \[message\]: .* \((\d+) bytes\))");
    std::size_t largest = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), results); it != std::sregex_iterator();
         ++it) {
        largest = std::max<std::size_t>(largest, std::stoul((*it)[1]));
    }
    EXPECT_GT(largest, 2u * 512) << log;
    EXPECT_TRUE(exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
}

TEST(SessionEndToEnd, SessionMessagesAndCommandsFromTheServerAreCarriedOut) {
    relay_process relay("admin_port = 0\n");
    qor_test::scratch_directory browser_dir("browser");
    // The fake browser appends each address it is given to opened.txt, so the test can see what
    // the client opened.
    const std::string opened = browser_dir / "opened.txt";
    const std::string browser = browser_dir / "browser.sh";
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    ::setenv("BROWSER", browser.c_str(), 1);
    session_pair pair(local(relay.port()));
    const std::string code = pair.start_desk({"--console", "--auto-close"});
    ASSERT_FALSE(code.empty()) << pair.diagnostics();
    // Only the client also runs with -debug.
    pair.start_client(code, {"--console", "--auto-close", "-debug"});
    ::unsetenv("BROWSER");
    ASSERT_TRUE(pair.both_connected()) << pair.diagnostics();
    relay_test::raw_connection admin(relay.port_of("admin"));
    const std::string number = pair.session_id.substr(0, pair.session_id.find(':'));
    const auto command = [&](const std::string& line) {
        admin.send_all(line + "\n");
        EXPECT_EQ(admin.read_line(), "ok") << line;
    };
    // A notice with a delay: in the chat and in a box; the session goes on.
    command("session " + number + " client message=Maintenance+soon&disconnect=30");
    // A notice with a delay appears in the client's console chat, and its box text appears in the
    // log.
    EXPECT_TRUE(pair.client().wait_for_text("stdout.txt", " Conference Proxy: Maintenance soon 30s.\n"))
        << pair.diagnostics();
    EXPECT_TRUE(pair.client().wait_for_log("Maintenance soon 30s.")) << pair.diagnostics();
    // A chat notice under the server's own label.
    command("session " + number + " client cp_label=%3cb%3eOps:%3c%2fb%3e+&chat=1&message=hello");
    EXPECT_TRUE(pair.client().wait_for_text("stdout.txt", " Ops: hello\n")) << pair.diagnostics();
    // The packet-size fix, and addresses to open at the end: only the web one.
    command("message " + number + " client adsl_fix 450");
    // The client caps each write at 450 bytes.
    EXPECT_TRUE(pair.client().wait_for_log("packet size fix: at most 450 bytes per write, level 1"))
        << pair.diagnostics();
    command("message " + number + " client open_at_end file:///etc/passwd");
    command("message " + number + " client open_at_end https://example.org/survey");
    // Both addresses are sent. Only the file one is refused now; the https one is opened after the
    // session ends.
    EXPECT_TRUE(pair.client().wait_for_log("open_at_end refused")) << pair.diagnostics();
    // The desk does not take a session id and key from the server.
    command("session " + number + " desk m_sid_string=1:2&m_key_string=stolen");
    EXPECT_TRUE(pair.desk_folder().wait_for_log("ignoring a session id and key sent to the desk"))
        << pair.diagnostics();

    command("end " + number);
    EXPECT_TRUE(exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
    // The browser is run at the end of the session, so the test polls up to 100 × 50 ms for its
    // file.
    for (int i = 0; i < 100 && qor_test::read_file(opened).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Exactly one line is expected: the https address and not the file one.
    EXPECT_EQ(qor_test::read_file(opened), "https://example.org/survey\n");
}

TEST(SessionEndToEnd, LinesTypedWhileThePathIsDownArriveOnceAndInOrder) {
    relay_process relay;
    qor_test::tcp_forwarder path(relay.port());
    session_pair pair(local(path.port()));
    const std::string code = pair.start_desk({"--console"});
    ASSERT_FALSE(code.empty()) << pair.diagnostics();
    pair.start_client(code, {"--console"});
    ASSERT_TRUE(pair.both_connected()) << pair.diagnostics();
    // "got sid string" shows that the client holds the session id and key before the path goes
    // down.
    ASSERT_TRUE(pair.client_folder().wait_for_log("got sid string")) << pair.diagnostics();

    // The path stays down after the cut, so lines typed meanwhile cannot leave either side until
    // it comes back.
    path.set_down(true);
    path.cut();
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        ASSERT_TRUE(side->wait_for_log("chat: The connection was interrupted")) << pair.diagnostics();
    }
    for (int i = 1; i <= 3; ++i) pair.desk().type_line("desk line " + std::to_string(i));
    for (int i = 1; i <= 3; ++i) pair.client().type_line("client line " + std::to_string(i));
    // Half a second for all six lines to be typed and held before the path returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    path.set_down(false);
    const auto shown_once_in_order = [&](program_process& side, const std::string& who,
                                         const std::string& label) {
        // Waits for the third line first, then checks the whole output.
        EXPECT_TRUE(side.wait_for_text("stdout.txt", " " + label + " : " + who + " line 3\n"))
            << pair.diagnostics();
        const std::string out = side.standard_output();
        std::size_t at = 0;
        for (int i = 1; i <= 3; ++i) {
            const std::string line = " " + label + " : " + who + " line " + std::to_string(i) + "\n";
            // Each line is searched for from where the previous one was found, so a line that only
            // appears earlier counts as out of order. A second search after the match finds
            // duplicates.
            const std::size_t found = out.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " missing or out of order in\n" << out;
            EXPECT_EQ(out.find(line, found + 1), std::string::npos) << line << " came twice";
            // Moving at to the found position means the next line must come later in the output.
            at = found;
        }
    };
    // The client shows the desk's lines under "Desk", and the desk shows the client's lines under
    // "Client".
    shown_once_in_order(pair.client(), "desk", "Desk");
    shown_once_in_order(pair.desk(), "client", "Client");
}

TEST(SessionEndToEnd, AVanishedRelayIsRetriedUntilTheUserCloses) {
    auto relay = std::make_unique<relay_process>();
    session_pair pair(local(relay->port()));
    ASSERT_TRUE(connect_pair(pair));

    // Destroying the relay leaves nothing for either side to rejoin.
    relay.reset();
    // Both sides keep trying to rejoin: a second failed attempt shows the
    // growing delay is running, not a session that gave up.
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_TRUE(side->wait_for_log("chat: The connection was interrupted"));
        // A logged "channel_status_connect_failed" request shows a failed rejoin while the program
        // keeps running.
        EXPECT_TRUE(side->wait_for_log("new request :channel_status_connect_failed"))
            << pair.diagnostics();
    }
    for (program_process* program : {&pair.desk(), &pair.client()}) {
        ::kill(program->pid(), SIGTERM);
        // Each side must still end cleanly on SIGTERM, within 20 s.
        EXPECT_TRUE(exited_cleanly(program->wait_exit(std::chrono::seconds(20))))
            << pair.diagnostics();
    }
}

// The log line of the error box that shows `text` (to its end or a prefix).
std::string error_box(const std::string& text) {
    // No closing quote is added, so text may be the full message or just its start.
    return "message box \"QOR Glint Error\" (\"" + text;
}

// Waits for `text` in the log of a program that stays up after its error,
// then closes it; it must end cleanly.
void expect_logged_then_close(program_process& program, const program_folder& folder,
                              const std::string& text) {
    // On failure, the log is printed.
    EXPECT_TRUE(folder.wait_for_log(text)) << folder.log();
    ::kill(program.pid(), SIGTERM);
    EXPECT_TRUE(exited_cleanly(program.wait_exit())) << folder.log();
}

TEST(SessionEndToEnd, WrongAndAbsurdCodesGiveTheRelaysError) {
    relay_process relay;
    // Out of the code range, a valid-looking code of no session, not a
    // number, negative, and far beyond any int.
    for (const char* code : {"1234567", "613999", "abc", "-42", "99999999999999999999"}) {
        // Each code gets a fresh pair against the same relay, and each shows the same box.
        session_pair pair(local(relay.port()));
        pair.start_client(code);
        expect_logged_then_close(pair.client(), pair.client_folder(),
                                 error_box("There is no session with this code"));
    }
}

TEST(SessionEndToEnd, AnUnreachableServerGivesTheStartErrorWithTheAttempts) {
    // A port that was free a moment ago: nothing listens there.
    std::uint16_t closed_port = 0;
    {
        // The forwarder is created only to take a free port and is destroyed at the end of the
        // block, so the port is closed when the client starts.
        qor_test::tcp_forwarder probe(1);
        closed_port = probe.port();
    }
    session_pair pair(local(closed_port));
    pair.start_client("1234567");
    // The first failure switches the client to debug mode; the box comes from the second attempt.
    EXPECT_TRUE(pair.client_folder().wait_for_log("switching to debug mode due to error"));
    // The second attempt, in debug mode, shows the error with the paths tried.
    expect_logged_then_close(pair.client(), pair.client_folder(),
                             error_box("Could not connect to the server 127.0.0.1:" +
                                       std::to_string(closed_port)));
    // The person reads the box on standard error, its lines as lines: each
    // path tried with the cause of its failure (the HTTP tunnel to the
    // default tunnel port too); paths this build cannot make are not listed.
    const std::string log = pair.client_folder().log();
    // The log lists the paths tried, one per line with three spaces in front, each followed by the
    // cause of its failure.
    EXPECT_NE(log.find("Connecting through:\n   TCP connection to " + local(closed_port) +
                       " (1000): socket function connect failed with error code 111, reason: "
                       "Connection refused\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\n   HTTP tunnel to 127.0.0.1:7615->" + std::to_string(closed_port) +
                       " (999): runtime error: HTTP tunnel connection failed: socket function "
                       "connect failed with error code 111, reason: Connection refused\n"),
              std::string::npos)
        << log;
    // No WININET path is listed.
    EXPECT_EQ(log.find("WININET"), std::string::npos) << log;
}

TEST(SessionEndToEnd, ASilentOrGarbageServerGivesTheStartError) {
    // No answer to the opening within its time-out, an answer that is no
    // HTTP, and a refusal of the protocol.
    for (const char* answer : {"", "\x16\x03\x01 garbage\r\n\r\n",
                               "HTTP/1.0 403 Forbidden\r\n\r\n"}) {
        qor_test::canned_server server(answer);
        session_pair pair(local(server.port()));
        pair.start_client("1234567");
        expect_logged_then_close(pair.client(), pair.client_folder(),
                                 error_box("Could not connect to the server 127.0.0.1:" +
                                           std::to_string(server.port())));
    }
}

TEST(SessionEndToEnd, ABadLoginGivesTheLoginError) {
    // The relay requires a login and knows one account.
    relay_process relay("accounts = anna:secret\n");
    session_pair pair(local(relay.port()));
    pair.launch_desk({"--username", "anna", "--password", "wrong"});
    expect_logged_then_close(pair.desk(), pair.desk_folder(),
                             error_box("The user name or the password is wrong."));
}

TEST(SessionEndToEnd, ALoginWithoutCredentialsIsExplainedNotSilent) {
    relay_process relay("accounts = anna:secret\n");
    session_pair pair(local(relay.port()));
    pair.launch_desk({});
    // Without credentials, the box names the server and says what is missing; the desk stays up
    // until it is closed.
    expect_logged_then_close(pair.desk(), pair.desk_folder(),
                             error_box(local(relay.port()) +
                                       " asks the desk to log in, and no user name and "
                                       "password were given"));
    // The desk's notification socket also receives code 0x8000.
    EXPECT_TRUE(qor_test::wait_for_notification(pair.desk_notes, 0x8000, pair.desk_seen))
        << pair.diagnostics();
}

TEST(SessionEndToEnd, AServerNameThatDoesNotResolveIsNamedAsTheCause) {
    // Names under .invalid never resolve, so no connection can be made, and the log lists "none"
    // with the cause.
    session_pair pair("no-such-host.invalid:7615");
    pair.start_client("1234567");
    expect_logged_then_close(pair.client(), pair.client_folder(),
                             error_box("Could not connect to the server no-such-host.invalid:7615"));
    EXPECT_NE(pair.client_folder().log().find(
                  "Connecting through:\n   none: the name of no-such-host.invalid:7615 cannot be "
                  "resolved"),
              std::string::npos)
        << pair.client_folder().log();
}

TEST(SessionEndToEnd, ASessionLostWhileThePathWasDownIsExplainedToEachRole) {
    // A grace period of 1 makes the relay expire the session soon after the path goes down.
    relay_process relay("grace_period = 1\n");
    qor_test::tcp_forwarder path(relay.port());
    session_pair pair(local(path.port()));
    const std::string code = pair.start_desk();
    ASSERT_FALSE(code.empty()) << pair.diagnostics();
    pair.start_client(code);
    ASSERT_TRUE(pair.both_connected()) << pair.diagnostics();
    ASSERT_TRUE(pair.client_folder().wait_for_log("got sid string")) << pair.diagnostics();

    path.set_down(true);
    path.cut();
    // The session is gone on the relay before the path comes back.
    ASSERT_TRUE(relay_logged(relay, "session " + pair.session_id + ": expired"));
    path.set_down(false);
    // Both sides get the same message start, naming the forwarder's address. The desk is told to
    // create a new session, and the client to ask its supporter.
    expect_logged_then_close(pair.desk(), pair.desk_folder(),
                             error_box(local(path.port()) + " no longer knows this session: it "
                                       "ended while the connection was down. Create a new session"));
    expect_logged_then_close(pair.client(), pair.client_folder(),
                             error_box(local(path.port()) + " no longer knows this session: it "
                                       "ended while the connection was down. Ask your supporter"));
}

TEST(SessionEndToEnd, SslBetweenTheSidesCarriesTheSession) {
    const ssl_test::ssl_files& files = ssl_test::files();
    relay_process relay;
    // Both sides use the same SSL lines: the CA, the certificate, the key and its password.
    const std::string ssl_lines = "UseSSL=TRUE\nCACert=" + files.ca + "\nCert=" +
                                  files.server_cert + "\nPKey=" + files.server_key +
                                  "\nPass=" + files.password + "\n";
    session_pair pair(local(relay.port()), ssl_lines, ssl_lines);
    pair.prepare_folders([](const program_folder& folder) {
        // Each program folder gets its dh.pem before the programs start.
        std::filesystem::copy_file(ssl_test::files().dh, folder.file("dh.pem"));
    });
    const std::string code = pair.start_desk();
    ASSERT_FALSE(code.empty()) << pair.diagnostics();
    pair.start_client(code);
    ASSERT_TRUE(pair.both_connected()) << pair.diagnostics();
    // The client tries an SSL connection, and the session still starts.
    EXPECT_TRUE(pair.client_folder().wait_for_log("Trying SSL connection..."));
    EXPECT_TRUE(pair.client_folder().wait_for_log("got sid string")) << pair.diagnostics();
}

}  // namespace
