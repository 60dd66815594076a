// The session's own connections to a real relay, run in this process against
// a host that records what reaches it: the peer channel is in the session's
// state as soon as it starts, even while the server is slow to answer, and
// the results thread ends the connection it opened for its messages.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/session_controller.h"
#include "app/user_settings.h"
#include "core/settings.h"
#include "tests/app/app_test_support.h"
#include "tests/relay/relay_process.h"

namespace {

using namespace std::chrono_literals;

// Whether `condition` holds within `limit`, checked every 10 ms.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A host for the session's threads: records log lines and requests under a
// mutex and runs `on_notify` for each notification, on the notifying thread.
class threaded_host : public qor::session_host {
public:
    void log(const std::string& line) override {
        std::lock_guard guard(lock_);
        logs_ += line + "\n";
    }
    void post_request(std::string request) override {
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(request));
    }
    bool offer_request(std::string request) override {
        post_request(std::move(request));
        return true;
    }
    bool notify_parent(std::uint32_t code, std::uint32_t) override {
        if (on_notify) on_notify(code);
        return true;
    }
    int message_box(const std::string& text, const std::string&, std::uint32_t) override {
        log("box: " + text);
        return 7;  // No
    }
    void show_status(const std::string&) override {}
    bool debug_mode() const override { return true; }
    void switch_to_debug() override {}
    void run_main_actions(std::string_view) override {}
    void chat_line(const std::string&) override {}
    void plugin_chat(const std::string&, bool) override {}
    const std::vector<std::string>& arguments() const override { return no_arguments_; }
    void chat_received(std::string_view) override {}
    std::string chat_transcript() override { return std::string(); }
    void chat_session_ended() override {}
    void refresh_view() override {}
    void post_close() override {}

    bool logged(const std::string& text) {
        std::lock_guard guard(lock_);
        return logs_.find(text) != std::string::npos;
    }
    std::string logs() {
        std::lock_guard guard(lock_);
        return logs_;
    }
    // The requests posted so far, taken out.
    std::vector<std::string> take_requests() {
        std::lock_guard guard(lock_);
        return std::exchange(requests_, {});
    }

    std::function<void(std::uint32_t)> on_notify;  // set before the session starts

private:
    std::mutex lock_;
    std::string logs_;
    std::vector<std::string> requests_;
    const std::vector<std::string> no_arguments_;
};

// A session of this process against a relay of its own, with the settings
// store in a scratch folder.
struct connection_fixture {
    explicit connection_fixture(bool client) {
        mirn::set_settings_root(folder.path());
        qor::select_settings_folder();
        config.server = "127.0.0.1:" + std::to_string(relay.port());
        options.connect_code = "613999";
        session = std::make_unique<qor::session_controller>(host, config, options, client, 1);
    }
    ~connection_fixture() {
        session.reset();
        mirn::set_settings_root("");
    }
    // Handles the requests posted so far, except the start of the connection
    // thread unless `start` is set.
    void handle_posted(bool start) {
        for (const std::string& request : host.take_requests()) {
            if (start || request != "channel_start_all") session->handle_request(request);
        }
    }
    mirn::object<rptSafeChannel> peer_channel() {
        mirn::library_guard guard;
        return session->state().peer_channel;
    }

    qor_test::scratch_current_dir folder{"session_connection"};
    relay_test::relay_process relay;
    threaded_host host;
    qor::configuration config;
    qor::command_line_options options;
    std::unique_ptr<qor::session_controller> session;
};

// The state letter of process `pid` ('T' when stopped).
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

// Stops a process on demand (from any thread) and lets it go on at the
// latest when it is destroyed.
class process_pause {
public:
    explicit process_pause(pid_t pid) : pid_(pid) {}
    ~process_pause() { resume(); }
    process_pause(const process_pause&) = delete;
    process_pause& operator=(const process_pause&) = delete;

    void stop() {
        ::kill(pid_, SIGSTOP);
        eventually([&] { return process_state(pid_) == 'T'; }, 5s);
        stopped_ = true;
    }
    void resume() { ::kill(pid_, SIGCONT); }
    bool stopped() const { return stopped_; }

private:
    const pid_t pid_;
    std::atomic<bool> stopped_{false};
};

TEST(SessionConnection, TheDesksPeerChannelIsInTheStateWhileTheServerIsSlowToAnswer) {
    connection_fixture f(false);
    // The code notification comes right before the peer channel starts:
    // from then on the relay answers nothing, so the control calls that
    // follow the start wait (up to 30 s) while the other side could answer.
    // The host keeps the pause, so the relay goes on before it is stopped.
    auto pause = std::make_shared<process_pause>(f.relay.pid());
    f.host.on_notify = [pause](std::uint32_t code) {
        if (code == 1) pause->stop();
    };
    f.session->on_action();
    f.handle_posted(true);

    ASSERT_TRUE(eventually([&] { return pause->stopped(); }, 20s)) << f.host.logs();
    // An answer of the other side, or a stop, must find the channel now.
    EXPECT_TRUE(eventually([&] { return bool(f.peer_channel()); }, 3s)) << f.host.logs();
    pause->resume();
}

TEST(SessionConnection, TheResultsThreadEndsTheConnectionItOpenedForItsMessages) {
    connection_fixture f(true);
    f.session->on_action();
    f.handle_posted(false);
    // The other side answered, the server asked for the transcript, and the
    // session stopped: its results go out on a connection of their own.
    f.session->handle_request("version 3.0.4");
    f.session->handle_request("send_chat_transcript");
    f.session->handle_request("channel_status_stopped");

    ASSERT_TRUE(eventually([&] { return f.host.logged("done posting results"); }, 30s))
        << f.host.logs();
    EXPECT_TRUE(eventually([&] { return f.relay.logged("message [software_type]: [client]"); },
                           5s));
    // The relay sees the connection end while the session lives on, and the
    // session keeps none of its parts.
    EXPECT_TRUE(
        eventually([&] { return f.relay.logged("connection closed: closed by the peer"); }, 5s))
        << f.host.logs();
    mirn::library_guard guard;
    const qor::session_state& state = f.session->state();
    EXPECT_FALSE(state.control_connection);
    EXPECT_FALSE(state.message_channel);
    EXPECT_FALSE(state.downloader);
}

}  // namespace
