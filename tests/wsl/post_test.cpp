// Posting: order per sender under many senders, thread messages, WM_QUIT, and
// clean failures for gone windows and threads.

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "wsl_test_support.h"

namespace {

using namespace wsl;
using wsl_test::queue_thread;

TEST(wsl_post, many_senders_lose_and_reorder_nothing) {
    // 6 senders times 3000 gives 18000 messages; even senders post to the window, odd ones to the
    // receiving thread.
    constexpr int senders = 6;
    constexpr int per_sender = 3000;
    std::promise<hwnd> target_ready;
    // Indexed by sender (the wparam); only the receiver thread writes it, either directly or
    // through dispatch to the window procedure, so no locking is needed.
    std::vector<std::vector<lparam>> received(senders);
    const std::string name = wsl_test::class_with(
        [&](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
            if (message == WM_APP) received.at(w).push_back(l);
            return def_window_proc(window, message, w, l);
        });
    queue_thread receiver([&] {
        const hwnd target = wsl_test::create(name);
        target_ready.set_value(target);
        // Both kinds of message count towards the 18000, and the window is destroyed on the thread
        // that created it.
        for (int taken = 0; taken < senders * per_sender;) {
            msg message;
            ASSERT_TRUE(get_message(message));
            // Half the senders post thread messages, half post to the window.
            if (message.window == 0) {
                ASSERT_EQ(message.message, WM_APP);
                received.at(message.w).push_back(message.l);
            } else {
                // Dispatch runs the class procedure above, which records into the same vectors on
                // this same thread.
                dispatch_message(message);
            }
            ++taken;
        }
        destroy_window(target);
    });
    // Posting starts only once the window exists, so no post_message can meet a missing handle.
    const hwnd target = target_ready.get_future().get();
    const thread_id receiver_id = receiver.id();

    std::vector<std::thread> posters;
    for (int sender = 0; sender < senders; ++sender) {
        posters.emplace_back([=] {
            for (lparam sequence = 0; sequence < per_sender; ++sequence) {
                const bool posted =
                    sender % 2 == 0 ? post_message(target, WM_APP, sender, sequence)
                                    : post_thread_message(receiver_id, WM_APP, sender, sequence);
                ASSERT_TRUE(posted) << last_error();
            }
        });
    }
    for (auto& poster : posters) poster.join();
    receiver.join();

    // Each sender's sequence must arrive complete and as 0, 1, 2, ... in order, whatever the
    // interleaving between senders and between the two posting paths.
    for (int sender = 0; sender < senders; ++sender) {
        ASSERT_EQ(received[sender].size(), static_cast<std::size_t>(per_sender)) << sender;
        for (lparam sequence = 0; sequence < per_sender; ++sequence) {
            ASSERT_EQ(received[sender][sequence], sequence) << "sender " << sender;
        }
    }
}

TEST(wsl_post, quit_comes_after_the_posted_messages) {
    queue_thread worker([] {
        // A zero window posts to the calling thread's own queue, so these arrive with window 0.
        post_message(0, WM_APP, 1, 0);
        post_message(0, WM_APP, 2, 0);
        post_quit_message(7);
        post_message(0, WM_APP, 3, 0);  // posted after the quit request, still taken first
        std::vector<wparam> taken;
        msg message;
        // get_message returns false on WM_QUIT, leaving that message, with exit code 7 in w, in
        // message.
        while (get_message(message)) {
            EXPECT_EQ(message.window, 0u);
            taken.push_back(message.w);
        }
        EXPECT_EQ(message.message, WM_QUIT);
        EXPECT_EQ(message.w, 7u);
        EXPECT_EQ(taken, (std::vector<wparam>{1, 2, 3}));
        EXPECT_FALSE(peek_message(message, {}, PM_REMOVE)) << "the quit request is used up";
    });
}

TEST(wsl_post, thread_messages_and_quit_from_another_thread) {
    // The worker returns every message it took, the final WM_QUIT included, through the promise.
    std::promise<std::vector<msg>> seen;
    queue_thread worker([&] {
        std::vector<msg> taken;
        msg message;
        while (get_message(message)) taken.push_back(message);
        // The WM_QUIT that ended the loop is added too, giving three entries.
        taken.push_back(message);
        seen.set_value(taken);
    });
    ASSERT_TRUE(post_thread_message(worker.id(), WM_USER + 66, 11, -5));
    ASSERT_TRUE(post_thread_message(worker.id(), WM_CLOSE, 0, 0));
    // A WM_QUIT posted as a thread message ends get_message just as post_quit_message does.
    ASSERT_TRUE(post_thread_message(worker.id(), WM_QUIT, 3, 0));
    const auto taken = seen.get_future().get();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].message, WM_USER + 66);
    EXPECT_EQ(taken[0].w, 11u);
    // A negative lparam comes through unchanged.
    EXPECT_EQ(taken[0].l, -5);
    EXPECT_EQ(taken[1].message, WM_CLOSE);
    EXPECT_EQ(taken[1].window, 0u);
    EXPECT_EQ(taken[2].message, WM_QUIT);
    EXPECT_EQ(taken[2].w, 3u);
}

TEST(wsl_post, peek_without_remove_leaves_the_message) {
    queue_thread worker([] {
        post_message(0, WM_APP, 5, 0);
        msg message;
        // PM_NOREMOVE reads the message and leaves it at the head, so the removing peek returns
        // the same one.
        ASSERT_TRUE(peek_message(message, {}, PM_NOREMOVE));
        EXPECT_EQ(message.w, 5u);
        ASSERT_TRUE(peek_message(message, {}, PM_REMOVE));
        EXPECT_EQ(message.w, 5u);
        EXPECT_FALSE(peek_message(message, {}, PM_REMOVE));
    });
}

TEST(wsl_post, filter_takes_matching_messages_first) {
    queue_thread worker([] {
        post_message(0, WM_APP, 1, 0);
        post_message(0, WM_USER, 2, 0);
        msg message;
        // With WM_USER as the only message accepted, the later WM_USER is taken while the earlier
        // WM_APP waits for the unfiltered call.
        ASSERT_TRUE(get_message(message, {0, WM_USER, WM_USER}));
        EXPECT_EQ(message.w, 2u);
        ASSERT_TRUE(get_message(message));
        EXPECT_EQ(message.w, 1u);
    });
}

TEST(wsl_post, to_a_destroyed_window_fails) {
    wsl_test::message_log log;
    const hwnd window = wsl_test::create(wsl_test::logging_class(log));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(destroy_window(window));
    // Once destroyed, posting fails with "no window", sending returns 0 and a second
    // destroy_window fails.
    EXPECT_FALSE(post_message(window, WM_APP, 0, 0));
    EXPECT_NE(last_error().find("no window"), std::string::npos) << last_error();
    EXPECT_EQ(send_message(window, WM_APP, 0, 0), 0);
    EXPECT_FALSE(destroy_window(window));
}

TEST(wsl_post, to_an_ended_thread_fails) {
    thread_id ended = 0;
    hwnd left_behind = 0;
    wsl_test::message_log log;
    const std::string name = wsl_test::logging_class(log);
    {
        queue_thread worker([&] { left_behind = wsl_test::create(name); });
        // The id is read while the worker object still exists; after the block the thread is
        // expected to have ended.
        ended = worker.id();
    }
    EXPECT_FALSE(post_thread_message(ended, WM_APP, 0, 0));
    EXPECT_NE(last_error().find("no message queue"), std::string::npos) << last_error();
    // The window the thread left behind went with it, without its procedure
    // being called after the thread ended.
    EXPECT_FALSE(is_window(left_behind));
    EXPECT_FALSE(post_message(left_behind, WM_APP, 0, 0));
    std::vector<std::uint32_t> seen;
    for (const auto& entry : log.entries()) seen.push_back(entry.message);
    // The log holds only creation messages, with no WM_DESTROY, because the procedure was never
    // called after its thread ended.
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
                                                WM_MOVE}))
        << "only the creation messages";
}

TEST(wsl_post, to_a_thread_without_queue_fails) {
    // Neither thread id 0 nor a large id has a message queue, so both posts fail.
    EXPECT_FALSE(post_thread_message(0, WM_APP, 0, 0));
    EXPECT_FALSE(post_thread_message(0x7FFFFFF0u, WM_APP, 0, 0));
}

}  // namespace
