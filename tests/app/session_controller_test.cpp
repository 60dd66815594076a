// The session's decisions on the GUI thread, driven by requests and timer
// ticks against a recording host: no network, no window.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/session_controller.h"
#include "core/string_map_packet.h"
#include "platform/wsl/constants.h"
#include "ui/language.h"

namespace {

// Stands in for the window. Every call the controller makes is recorded in public fields that the
// tests read. Time is whatever clock_ms holds, and message_box returns box_answer at once instead
// of waiting for a person.
class recording_host : public qor::session_host {
public:
    void log(const std::string& line) override { logs.push_back(line); }
    void post_request(std::string request) override { requests.push_back(std::move(request)); }
    bool offer_request(std::string request) override {
        // With accepting false this models a full request queue: it returns false and records
        // nothing. post_request above always records, and the flood test switches between the two.
        if (!accepting) return false;
        requests.push_back(std::move(request));
        return true;
    }
    bool notify_parent(std::uint32_t code, std::uint32_t) override {
        notifications.push_back(code);
        return true;
    }
    int message_box(const std::string& text, const std::string&, std::uint32_t) override {
        boxes.push_back(text);
        // open_boxes rises only for the duration of this call, and most_open_boxes keeps its peak,
        // so a box opened from inside another box would show as 2.
        ++open_boxes;
        most_open_boxes = std::max(most_open_boxes, open_boxes);
        // A modal box's loop handles further requests meanwhile.
        if (while_box_open) std::exchange(while_box_open, nullptr)();
        --open_boxes;
        return box_answer;
    }
    void show_status(const std::string&) override {}
    // The controller's retry delays are measured on this clock, so tests move time forward by
    // adding to clock_ms rather than sleeping.
    std::uint64_t now_ms() const override { return clock_ms; }
    bool debug_mode() const override { return debug; }
    // Lets tests see the switch that the first failed attempt makes; once debug is on, later
    // failures are counted and delayed.
    void switch_to_debug() override { debug = true; }
    void run_main_actions(std::string_view event) override { actions.emplace_back(event); }
    void chat_line(const std::string& text) override { chat.push_back(text); }
    void plugin_chat(const std::string& text, bool) override { chat.push_back(text); }
    const std::vector<std::string>& arguments() const override { return no_arguments; }
    void chat_received(std::string_view) override {}
    std::string chat_transcript() override { return "<b>a line</b>"; }
    void chat_session_ended() override {}
    void refresh_view() override {}
    // Counted rather than acted on, so a test can check that auto-close asked for exactly one
    // close.
    void post_close() override { ++close_posts; }

    // True if the request was posted at any point since requests was last cleared, in any
    // position.
    bool posted(const std::string& request) const {
        for (const std::string& r : requests) {
            if (r == request) return true;
        }
        return false;
    }

    std::vector<std::string> logs, requests, boxes, actions, chat;
    const std::vector<std::string> no_arguments;
    std::vector<std::uint32_t> notifications;
    // The answer to the question asked after ten counted failures; with the default "No" the
    // session gives up its wish to connect.
    int box_answer = wsl::IDNO;
    bool accepting = true;  // the request queue has room
    std::uint64_t clock_ms = 1'000'000;
    bool debug = false;
    int close_posts = 0;
    int open_boxes = 0;
    int most_open_boxes = 0;
    std::function<void()> while_box_open;
};

// Loads the English texts before building the controller, so chat lines and boxes can be compared
// with the texts the program shows. The connect code lets on_action start an attempt, and
// auto_close makes an ended session post a close.
struct controller_fixture {
    explicit controller_fixture(bool client = true) {
        qor::ui::language_texts& texts = qor::ui::program_language_texts();
        texts.read_ini_file(std::string(QOR_DATA_DIR) + "/LangEnglish.ini", true);
        texts.set_current_language("English");
        options.connect_code = "613999";
        options.auto_close = true;
        session = std::make_unique<qor::session_controller>(host, config, options, client, 1);
    }
    // Runs the requests the controller posted for itself, in order.
    void run_posted() {
        // Indexes instead of iterating because handling a request can post more requests into
        // host.requests. Re-reading size() on each pass runs those too, and copying the request
        // first keeps it valid when push_back reallocates.
        for (std::size_t i = 0; i < host.requests.size(); ++i) {
            const std::string request = host.requests[i];
            // "channel_start_all" would start the real connection thread; these tests report
            // channel outcomes by hand instead.
            if (request != "channel_start_all") session->handle_request(request);
        }
    }
    void set_status(int status) {
        // Feeds the same request the controller posts to change its own status, e.g.
        // "connection_status 4" after on_action.
        session->handle_request("connection_status " + std::to_string(status));
    }
    // A client in debug mode whose channel is up and whose peer answered.
    void connect_in_debug_mode() {
        // Debug mode is on before the first attempt, so a later failure is counted with a delay
        // instead of being spent on the switch to debug mode. "version 3.0.4" stands for the
        // peer's answer.
        host.debug = true;
        session->on_action();
        run_posted();
        session->handle_request("version 3.0.4");
        channel_holds();
    }
    // The channel comes up and holds long enough to count as working.
    void channel_holds() {
        session->handle_request("channel_status_connected");
        // Ten seconds of holding makes the channel count as working. A break 500 ms after
        // connecting does not count as working, as the last test shows.
        host.clock_ms += 10'000;
    }
    bool tick_starts_attempt() {
        // Clears first so that posted() reports only what this one tick asked for.
        host.requests.clear();
        session->on_tick();
        return host.posted("channel_start_all");
    }

    recording_host host;
    qor::configuration config;
    qor::command_line_options options;
    std::unique_ptr<qor::session_controller> session;
};

TEST(SessionController, TheFirstFailureRetriesOnceInDebugModeTheSecondEndsTheSession) {
    controller_fixture f;
    f.session->on_action();
    EXPECT_EQ(f.host.requests,
              (std::vector<std::string>{"connection_status 4", "channel_start_all"}));
    f.run_posted();
    // Running the posted "connection_status 4" is what sets the status; on_action itself only
    // posts it.
    EXPECT_EQ(f.session->status(), 4);

    f.session->handle_request("channel_status_connect_failed");
    EXPECT_TRUE(f.host.debug);
    EXPECT_TRUE(f.tick_starts_attempt());  // again at once
    f.session->handle_request("channel_status_connect_failed");
    // The session has ended: status 0, the parent notified with code 0, and, because of
    // auto_close, one close posted.
    EXPECT_EQ(f.session->status(), 0);
    EXPECT_FALSE(f.session->in_connection());
    EXPECT_EQ(f.host.notifications, std::vector<std::uint32_t>{0});
    EXPECT_EQ(f.host.close_posts, 1);  // auto-close
    EXPECT_FALSE(f.tick_starts_attempt());
    // A second stop report changes nothing.
    f.session->handle_request("channel_status_stopped");
    EXPECT_EQ(f.host.close_posts, 1);
}

TEST(SessionController, BreaksWhileConnectedRetryWithGrowingDelaysAndAskAfterTen) {
    controller_fixture f;
    f.session->on_action();
    f.run_posted();
    // "my_intern_connected" moves the connecting client to status 6 and runs the "connect" main
    // actions.
    f.session->handle_request("my_intern_connected");
    EXPECT_EQ(f.session->status(), 6);
    EXPECT_EQ(f.host.actions.back(), "connect");
    f.channel_holds();

    f.session->handle_request("channel_status_broken");
    // A break of a working channel gives status 7 and a chat line, and the next tick retries at
    // once.
    EXPECT_EQ(f.session->status(), 7);
    ASSERT_FALSE(f.host.chat.empty());
    EXPECT_TRUE(f.tick_starts_attempt());

    // The first failure only switches debug mode on and retries at once;
    // then each failure waits two seconds longer, so no tick starts one now.
    f.session->handle_request("channel_status_connect_failed");
    EXPECT_TRUE(f.tick_starts_attempt());
    // Failures 1 to 9 of the count: each sets a delay two seconds longer than the last, so the
    // tick right after it finds the attempt not yet due, and no question is asked.
    for (int failure = 1; failure < 10; ++failure) {
        f.session->handle_request("channel_status_connect_failed");
        EXPECT_FALSE(f.tick_starts_attempt()) << failure;
        EXPECT_TRUE(f.host.boxes.empty()) << failure;
    }
    // The tenth counted failure asks; "No" ends the wish to connect.
    f.session->handle_request("channel_status_connect_failed");
    ASSERT_EQ(f.host.boxes.size(), 1u);
    // With the default "No" the session leaves the connection, yet a later
    // "channel_status_connected" still restores status 6.
    EXPECT_FALSE(f.session->in_connection());

    f.session->handle_request("channel_status_connected");
    EXPECT_EQ(f.session->status(), 6);
}

TEST(SessionController, AReturningChannelRestoresTheSessionAndResetsTheRetries) {
    controller_fixture f;
    f.connect_in_debug_mode();
    f.session->handle_request("channel_status_broken");
    f.session->handle_request("channel_status_connect_failed");
    // One counted failure means a 2 s wait, and the clock has not moved.
    EXPECT_FALSE(f.tick_starts_attempt());  // two seconds after one counted failure
    f.channel_holds();
    // Holding for ten seconds restores status 6, announces the return in the chat and resets the
    // failure count.
    EXPECT_EQ(f.session->status(), 6);
    EXPECT_EQ(f.host.chat.back(), "The connection is back.");
    // Counting starts again: nine more failures pass without a question,
    // the tenth asks.
    f.session->handle_request("channel_status_broken");
    for (int failure = 1; failure < 10; ++failure) {
        f.session->handle_request("channel_status_connect_failed");
    }
    EXPECT_TRUE(f.host.boxes.empty());
    f.session->handle_request("channel_status_connect_failed");
    EXPECT_EQ(f.host.boxes.size(), 1u);
}

TEST(SessionController, TheDeskWaitsForTheClientAfterItsChannelOpens) {
    // false builds a desk. After its start it is at status 1; once at status 4, an opened channel
    // moves it to 5 (waiting) and runs the "join" actions.
    controller_fixture f(false);
    f.options.get_code = 1;
    f.session->on_action();
    f.run_posted();
    EXPECT_EQ(f.session->status(), 1);
    f.set_status(4);
    f.session->handle_request("channel_status_connected");
    EXPECT_EQ(f.session->status(), 5);
    EXPECT_EQ(f.host.actions, std::vector<std::string>{"join"});
    // Pressing connect while waiting ends the attempt.
    f.session->on_action();
    // Status 3 and a posted "channel_status_stopped" show that the attempt was ended, not
    // restarted.
    EXPECT_EQ(f.session->status(), 3);
    EXPECT_TRUE(f.host.posted("channel_status_stopped"));
}

TEST(SessionController, SessionMessagesFromTheServer) {
    controller_fixture f;
    f.session->on_action();
    f.run_posted();
    f.session->handle_request("version 3.0.4");

    mirn::packet notice;
    // Each carriage return and line feed in the message becomes <br>, and the disconnect delay is
    // added as "30s.". The chat line carries the server's label; the box shows the plain text.
    mirn::push(notice, mirn::string_map{{"message", "Maintenance\r\nsoon"}, {"disconnect", "30"}});
    EXPECT_TRUE(f.session->handle_request(notice));
    EXPECT_EQ(f.host.chat.back(),
              "<font color=e0137c><b>Conference Proxy:</b><font color=000000> "
              "Maintenance<br>soon 30s.");
    EXPECT_EQ(f.host.boxes.back(), "Maintenance<br>soon 30s.");
    EXPECT_EQ(f.session->status(), 6);

    mirn::packet chat_only;
    mirn::push(chat_only, mirn::string_map{{"chat", "1"}});
    const std::size_t lines = f.host.chat.size();
    EXPECT_TRUE(f.session->handle_request(chat_only));
    // A packet with chat=1 and no message adds no chat line but is still reported as handled.
    EXPECT_EQ(f.host.chat.size(), lines);

    mirn::packet end;
    mirn::push(end, mirn::string_map{{"disconnect", "now"}});
    // disconnect=now leaves the connection at once, with status 3.
    EXPECT_TRUE(f.session->handle_request(end));
    EXPECT_FALSE(f.session->in_connection());
    EXPECT_EQ(f.session->status(), 3);

    // An unknown request is reported as not handled.
    EXPECT_FALSE(f.session->handle_request("no such request"));
}

TEST(SessionController, OnlyTheClientTakesASessionIdAndKeyFromThePeer) {
    mirn::packet identity;
    mirn::push(identity, mirn::string_map{{"m_sid_string", "1:2"}, {"m_key_string", "k"}});
    // Each role gets its own fixture. The client keeps "1:2" and "k", while the desk keeps empty
    // strings, though both report the packet as handled.
    for (const bool client : {true, false}) {
        controller_fixture f(client);
        EXPECT_TRUE(f.session->handle_request(identity));
        const auto taken = f.session->state().identity();
        EXPECT_EQ(taken.id, client ? "1:2" : "") << (client ? "client" : "desk");
        EXPECT_EQ(taken.key, client ? "k" : "") << (client ? "client" : "desk");
    }
}

TEST(SessionController, PingCallsAndRefusedAddressesAreHandled) {
    controller_fixture f;
    EXPECT_TRUE(f.session->handle_request("ping_call"));
    // The address is refused because of its scheme, and the refusal goes to the log rather than to
    // a box.
    EXPECT_TRUE(f.session->handle_request("open_at_end file:///etc/passwd"));
    EXPECT_EQ(f.host.logs.back(), "open_at_end refused: only http and https addresses are opened");
}

TEST(SessionController, TheServersMessageBoxesShowOneAtATime) {
    controller_fixture f;
    const auto box = [](const std::string& text) {
        mirn::packet message;
        mirn::push(message, mirn::string_map{{"message", text}, {"msgbox", "1"}});
        // Converting the packet gives the request text the controller receives for a server
        // message.
        return std::string(message);
    };
    // While the first box is open, its loop handles twelve more.
    f.host.while_box_open = [&] {
        // These twelve arrive while the first box is still open.
        for (int i = 1; i <= 12; ++i) f.session->handle_request(box("more " + std::to_string(i)));
    };
    f.session->handle_request(box("first"));
    EXPECT_EQ(f.host.most_open_boxes, 1);
    // Eight waiting boxes are kept and shown after the first, in arrival order. "more 9" to "more
    // 12" are dropped, and the last log line names the drop.
    ASSERT_EQ(f.host.boxes.size(), 9u);  // the first and the eight that could wait
    EXPECT_EQ(f.host.boxes[1], "more 1");
    EXPECT_EQ(f.host.boxes[8], "more 8");
    EXPECT_EQ(f.host.logs.back(), "a message of the server dropped: too many wait to be shown");
}

TEST(SessionController, PressingConnectWithoutACodeOrWhileConnectingOnlyExplains) {
    {
        controller_fixture f;
        f.options.connect_code.clear();
        // One session at a time: its plugin host is the process's.
        f.session.reset();
        f.session = std::make_unique<qor::session_controller>(f.host, f.config, f.options, true, 1);
        f.session->on_action();
        // With no code, pressing connect shows one explaining box and posts nothing.
        EXPECT_EQ(f.host.boxes.size(), 1u);
        EXPECT_TRUE(f.host.requests.empty());
    }
    controller_fixture g;
    g.session->on_action();
    g.run_posted();
    g.host.requests.clear();
    // A second press while the first attempt runs also shows one box and posts nothing.
    g.session->on_action();
    EXPECT_EQ(g.host.boxes.size(), 1u);
    EXPECT_TRUE(g.host.requests.empty());
}

TEST(SessionController, RequestsTheQueueRefusesAreDroppedWithOneLogLinePerFlood) {
    controller_fixture f;
    const std::string refusal =
        "the request queue is full: refusing the requests of the server and closing the "
        "connection to the server";
    const auto refusals = [&] {
        return std::count(f.host.logs.begin(), f.host.logs.end(), refusal);
    };
    // The first request is accepted; then three are refused in a row, yet the refusal is logged
    // only once.
    f.session->post_network_request("first", "the server");
    f.host.accepting = false;
    for (int i = 0; i < 3; ++i) f.session->post_network_request("flooded", "the server");
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(f.host.requests, std::vector<std::string>{"first"});
    // Room again, then a second flood: logged again.
    f.host.accepting = true;
    // An accepted request ends the flood, so the next refusal is logged again: two refusal lines
    // in all.
    f.session->post_network_request("second", "the server");
    f.host.accepting = false;
    f.session->post_network_request("flooded", "the server");
    EXPECT_EQ(refusals(), 2);
    EXPECT_EQ(f.host.requests, (std::vector<std::string>{"first", "second"}));
}

TEST(SessionController, AChannelThatBreaksRightAfterConnectingIsRetriedWithGrowingDelays) {
    controller_fixture f;
    f.connect_in_debug_mode();
    // A break of a channel that held: at once, as before.
    f.session->handle_request("channel_status_broken");
    // This first break follows a channel that held for ten seconds, so it is retried at once.
    EXPECT_TRUE(f.tick_starts_attempt());

    // Each channel now breaks as soon as it is up: the n-th waits n x 2 s.
    for (std::uint64_t n = 1; n < 10; ++n) {
        f.session->handle_request("channel_status_connected");
        f.host.clock_ms += 500;
        f.session->handle_request("channel_status_broken");
        // The n-th wait is n × 2000 ms from the break. For n = 3, a tick at 5,999 ms starts
        // nothing and a tick at 6,000 ms starts the attempt.
        f.host.clock_ms += n * 2000 - 1;
        EXPECT_FALSE(f.tick_starts_attempt()) << n;
        f.host.clock_ms += 1;
        EXPECT_TRUE(f.tick_starts_attempt()) << n;
    }
    EXPECT_TRUE(f.host.boxes.empty());
    EXPECT_EQ(f.session->status(), 7);
    // The tenth asks, like ten failed attempts; "Yes" keeps trying, 20 s on.
    f.host.box_answer = wsl::IDYES;
    f.session->handle_request("channel_status_connected");
    f.session->handle_request("channel_status_broken");
    EXPECT_EQ(f.host.boxes.size(), 1u);
    // With "Yes" the session stays in the connection, and the next attempt waits the tenth delay,
    // 20 s, so 19,999 ms is still too early.
    EXPECT_TRUE(f.session->in_connection());
    f.host.clock_ms += 19'999;
    EXPECT_FALSE(f.tick_starts_attempt());
    // A channel that holds ends the count: its break is retried at once.
    f.channel_holds();
    f.session->handle_request("channel_status_broken");
    // After a channel that held, the count is back to zero and the break is retried at once.
    EXPECT_TRUE(f.tick_starts_attempt());
}

}  // namespace
