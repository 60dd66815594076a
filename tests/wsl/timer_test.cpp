// Window timers: repetition, kill, priority below posted messages, restart,
// and the owner-thread rule.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "wsl_test_support.h"

namespace {

using namespace wsl;
using namespace std::chrono_literals;
using wsl_test::queue_thread;

// Waits for the next message of the calling thread.
msg next_message() {
    msg message;
    EXPECT_TRUE(get_message(message));
    return message;
}

// Runs `body` on a thread of its own with a logging window of that thread,
// which is destroyed afterwards unless the body did it.
void with_window_thread(const std::function<void(hwnd, const wsl_test::message_log&)>& body) {
    queue_thread worker([&] {
        wsl_test::message_log log;
        const hwnd window = wsl_test::create(wsl_test::logging_class(log));
        body(window, log);
        if (is_window(window)) destroy_window(window);
    });
}

TEST(wsl_timer, fires_repeatedly_and_stops_after_kill) {
    with_window_thread([](hwnd window, const wsl_test::message_log& log) {
        ASSERT_TRUE(set_timer(window, 1607, 10));
        int ticks = 0;
        while (ticks < 5) {
            const msg message = next_message();
            ASSERT_EQ(message.message, WM_TIMER);
            EXPECT_EQ(message.window, window);
            EXPECT_EQ(message.w, 1607u);
            dispatch_message(message);
            ++ticks;
        }
        ASSERT_TRUE(kill_timer(window, 1607));
        std::this_thread::sleep_for(40ms);  // several periods
        msg message;
        EXPECT_FALSE(peek_message(message, {}, PM_REMOVE)) << "no tick after kill_timer";
        EXPECT_FALSE(kill_timer(window, 1607));
        EXPECT_NE(last_error().find("no timer 1607"), std::string::npos) << last_error();
        int dispatched = 0;
        for (const auto& entry : log.entries()) dispatched += entry.message == WM_TIMER ? 1 : 0;
        EXPECT_EQ(dispatched, 5);
    });
}

TEST(wsl_timer, posted_messages_come_before_a_due_tick) {
    with_window_thread([](hwnd window, const wsl_test::message_log&) {
        // A long period, so that the next one cannot pass during the checks.
        ASSERT_TRUE(set_timer(window, 1, 300));
        std::this_thread::sleep_for(700ms);  // the timer is due, two periods over
        for (wparam i = 0; i < 3; ++i) ASSERT_TRUE(post_message(window, WM_APP, i, 0));
        for (wparam i = 0; i < 3; ++i) {
            const msg message = next_message();
            EXPECT_EQ(message.message, WM_APP);
            EXPECT_EQ(message.w, i);
        }
        EXPECT_EQ(next_message().message, WM_TIMER);
        // Periods that passed unread gave one tick, not one each.
        msg message;
        EXPECT_FALSE(peek_message(message, {0, WM_TIMER, WM_TIMER}, PM_REMOVE));
    });
}

TEST(wsl_timer, a_busy_queue_still_gets_every_posted_message) {
    constexpr int count = 2000;
    std::promise<hwnd> ready;
    int received = 0;
    queue_thread worker([&] {
        wsl_test::message_log log;
        const hwnd window = wsl_test::create(wsl_test::logging_class(log));
        ASSERT_TRUE(set_timer(window, 2, 10));
        ready.set_value(window);
        while (received < count) {
            const msg message = next_message();
            if (message.message != WM_APP) continue;  // the ticks in between
            EXPECT_EQ(message.w, static_cast<wparam>(received));
            ++received;
        }
        destroy_window(window);
    });
    const hwnd window = ready.get_future().get();
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(post_message(window, WM_APP, static_cast<wparam>(i), 0));
        if (i % 200 == 0) std::this_thread::sleep_for(5ms);
    }
    worker.join();
    EXPECT_EQ(received, count);
}

TEST(wsl_timer, set_again_restarts_with_the_new_period) {
    with_window_thread([](hwnd window, const wsl_test::message_log&) {
        ASSERT_TRUE(set_timer(window, 3, 3600 * 1000));
        ASSERT_TRUE(set_timer(window, 3, 10));
        const msg message = next_message();  // would wait an hour without the restart
        EXPECT_EQ(message.message, WM_TIMER);
        EXPECT_EQ(message.w, 3u);
    });
}

TEST(wsl_timer, destroying_the_window_kills_its_timers) {
    with_window_thread([](hwnd window, const wsl_test::message_log&) {
        ASSERT_TRUE(set_timer(window, 4, 10));
        ASSERT_TRUE(destroy_window(window));
        std::this_thread::sleep_for(30ms);
        msg message;
        EXPECT_FALSE(peek_message(message, {}, PM_REMOVE));
        EXPECT_FALSE(set_timer(window, 4, 10));
    });
}

TEST(wsl_timer, only_the_owner_thread_sets_timers) {
    wsl_test::message_log log;
    const hwnd window = wsl_test::create(wsl_test::logging_class(log));
    queue_thread other([&] {
        EXPECT_FALSE(set_timer(window, 5, 10));
        EXPECT_NE(last_error().find("belongs to thread"), std::string::npos) << last_error();
        EXPECT_FALSE(kill_timer(window, 5));
    });
    other.join();
    destroy_window(window);
}

}  // namespace
