/*
 * Tests the GUI watchdog in two layers. watchdog_decision maps the milliseconds of silence since
 * the last beat onto an action, using a watchdog_timing. gui_watchdog is built with the actions to
 * run and short timings, and calls those actions when beat() stops arriving.
 */
#include "app/gui_watchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/wsl/constants.h"
#include "platform/wsl/message_loop.h"
#include "platform/wsl/post.h"
#include "platform/wsl/thread.h"

namespace {

using qor::watchdog_action;

TEST(WatchdogDecision, FollowsTheSilenceOfTheGuiThread) {
    const qor::watchdog_timing timing;  // 20 s to close, 25 s to kill
    const struct {
        std::uint32_t silent_ms;
        watchdog_action expected;
    } cases[] = {
        {0, watchdog_action::none},           {19999, watchdog_action::none},
        {20000, watchdog_action::request_close}, {24999, watchdog_action::request_close},
        {25000, watchdog_action::kill},       {0xFFFFFFFF, watchdog_action::kill},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qor::watchdog_decision(c.silent_ms, timing), c.expected) << c.silent_ms;
    }
}

// A GUI thread that never beats receives WM_CLOSE as a thread message.
TEST(GuiWatchdog, AsksASilentGuiThreadToClose) {
    // The queue exists before the watchdog starts, so the close it posts to this thread has
    // somewhere to arrive.
    wsl::ensure_message_queue();
    const wsl::thread_id gui = wsl::current_thread_id();
    qor::watchdog_actions actions;
    actions.request_close = [gui] { wsl::post_thread_message(gui, wsl::WM_CLOSE, 0, 0); };
    qor::gui_watchdog watchdog(actions, {20, 60000, 10});

    wsl::msg message;
    // This blocks until the watchdog acts; a window of 0 shows that a thread message arrived.
    ASSERT_TRUE(wsl::get_message(message));
    EXPECT_EQ(message.window, 0u);
    EXPECT_EQ(message.message, wsl::WM_CLOSE);
}

TEST(GuiWatchdog, LeavesABeatingGuiThreadAlone) {
    std::atomic<int> close_requests{0};
    qor::watchdog_actions actions;
    actions.request_close = [&close_requests] { ++close_requests; };
    // A kill adds 1000, so the single check for zero catches both a close and a kill.
    actions.kill = [&close_requests] { close_requests += 1000; };
    {
        qor::gui_watchdog watchdog(actions, {2000, 4000, 10});
        // Thirty beats 20 ms apart last about 600 ms, never leaving 2000 ms of silence.
        for (int i = 0; i < 30; ++i) {
            watchdog.beat();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(close_requests.load(), 0);
}

TEST(GuiWatchdogDeathTest, KillsAGuiThreadThatStaysSilent) {
    // The threadsafe style runs the death test in a freshly started process, which suits code that
    // starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The kill action exits with 0; if no kill comes within 30 s, exit code 3 fails the
    // expectation.
    EXPECT_EXIT(
        {
            qor::watchdog_actions actions;
            actions.kill = [] { _exit(0); };
            qor::gui_watchdog watchdog(actions, {10, 30, 5});
            std::this_thread::sleep_for(std::chrono::seconds(30));
            _exit(3);  // not killed
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
