// Sending across threads: answers, nested sends, mutual sends, and senders
// that are never left waiting.

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/wsl/queue_registry.h"
#include "wsl_test_support.h"

namespace {

using namespace wsl;
using wsl_test::queue_thread;

constexpr std::uint32_t WM_DOUBLE = WM_APP + 1;
constexpr std::uint32_t WM_ASK_BACK = WM_APP + 2;
constexpr std::uint32_t WM_DONE = WM_APP + 3;

// A window on a thread of its own that answers until the thread is asked to quit.
class remote_window {
public:
    // Members start in declaration order: window_ exists before thread_ runs and sets it, and
    // window_handle_ then blocks until the thread has created the window; the class name is
    // registered in the calling thread, before the thread starts.
    explicit remote_window(window_proc proc)
        : thread_([this, name = wsl_test::class_with(std::move(proc))] {
              const hwnd window = wsl_test::create(name);
              window_.set_value(window);
              wsl_test::pump_until_quit();
              destroy_window(window);
          }),
          window_handle_(window_.get_future().get()) {}
    // WM_QUIT ends pump_until_quit, so the window is destroyed on its own thread before the join
    // returns.
    ~remote_window() {
        post_thread_message(thread_.id(), WM_QUIT, 0, 0);
        thread_.join();
    }
    hwnd window() const { return window_handle_; }
    thread_id thread() { return thread_.id(); }

private:
    std::promise<hwnd> window_;
    queue_thread thread_;
    hwnd window_handle_;
};

TEST(wsl_send, across_threads_returns_the_answer_and_runs_on_the_owner) {
    std::atomic<thread_id> ran_on{0};
    remote_window remote([&](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
        if (message != WM_DOUBLE) return def_window_proc(window, message, w, l);
        ran_on = current_thread_id();
        // 21 * 2 + 1 gives 43.
        return static_cast<lresult>(w) * 2 + l;
    });
    EXPECT_EQ(send_message(remote.window(), WM_DOUBLE, 21, 1), 43);
    EXPECT_EQ(ran_on.load(), remote.thread());
    EXPECT_NE(ran_on.load(), current_thread_id());

    // A pointer in lParam is valid for the length of the send.
    ASSERT_TRUE(set_window_text(remote.window(), "from another thread"));
    EXPECT_EQ(get_window_text(remote.window()), "from another thread");
}

// The remote procedure sends back to the test thread while that thread is still blocked in its own
// send, so this only finishes if a waiting sender answers incoming sends.
TEST(wsl_send, nested_send_back_to_the_waiting_sender_is_answered) {
    std::atomic<thread_id> local_ran_on{0};
    const hwnd local = wsl_test::create(wsl_test::class_with(
        [&](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
            if (message != WM_ASK_BACK) return def_window_proc(window, message, w, l);
            local_ran_on = current_thread_id();
            return 100 + static_cast<lresult>(w);
        }));
    ASSERT_NE(local, 0u);
    remote_window remote([&](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
        if (message != WM_DOUBLE) return def_window_proc(window, message, w, l);
        // Sends to the sender's window while the sender waits for this answer.
        return send_message(local, WM_ASK_BACK, w, 0) + 1;
    });
    // 5 goes to the remote, which asks the local window for 100 + 5 = 105 and returns 106.
    EXPECT_EQ(send_message(remote.window(), WM_DOUBLE, 5, 0), 106);
    EXPECT_EQ(local_ran_on.load(), current_thread_id());
    destroy_window(local);
}

TEST(wsl_send, two_threads_sending_to_each_other_do_not_deadlock) {
    constexpr int rounds = 300;
    std::promise<hwnd> first_window;
    std::promise<hwnd> second_window;
    std::barrier start(2);
    const std::string name =
        wsl_test::class_with([](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
            if (message == WM_DOUBLE) return static_cast<lresult>(w) + 1;
            return def_window_proc(window, message, w, l);
        });
    // Each thread creates its window, hands it over and waits for the other's; the shared futures
    // let each body read the other's handle.
    auto body = [&](std::promise<hwnd>& mine, std::shared_future<hwnd> theirs) {
        const hwnd own = wsl_test::create(name);
        mine.set_value(own);
        const hwnd other = theirs.get();
        // Both windows exist and both threads start sending together, so each is often blocked in
        // a send while the other sends to it.
        start.arrive_and_wait();
        for (int round = 0; round < rounds; ++round) {
            // The answer is round + 1; a send only returns if the other thread answers while it is
            // blocked in its own send.
            ASSERT_EQ(send_message(other, WM_DOUBLE, round, 0), round + 1) << last_error();
        }
        post_message(other, WM_DONE, 0, 0);
        // Keep answering until the other side has finished its sends too.
        msg message;
        while (get_message(message) && message.message != WM_DONE) dispatch_message(message);
        // Both have finished sending; the windows may go.
        start.arrive_and_wait();
        destroy_window(own);
    };
    std::shared_future<hwnd> first = first_window.get_future().share();
    std::shared_future<hwnd> second = second_window.get_future().share();
    queue_thread a([&] { body(first_window, second); });
    queue_thread b([&] { body(second_window, first); });
    a.join();
    b.join();
}

// The owner takes nothing from its queue; it only waits until the send has arrived, then ends.
TEST(wsl_send, owner_thread_ending_before_the_answer_releases_the_sender) {
    std::promise<hwnd> ready;
    const std::string name = wsl_test::class_with(def_window_proc);
    queue_thread owner([&] {
        ready.set_value(wsl_test::create(name));
        // Waits until the send has arrived, then ends without answering it.
        while (detail::current_queue()->arrivals() == 0) {
            // Polls every millisecond; arrivals() is read on the owner's own queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const hwnd window = ready.get_future().get();
    // The blocked sender gets 0 and "went before answering" once the owner thread ends.
    EXPECT_EQ(send_message(window, WM_DOUBLE, 1, 0), 0);
    EXPECT_NE(last_error().find("went before answering"), std::string::npos) << last_error();
    owner.join();
    // After the join the window has gone with its thread, so a new send fails with "no window".
    EXPECT_EQ(send_message(window, WM_DOUBLE, 1, 0), 0);
    EXPECT_NE(last_error().find("no window"), std::string::npos) << last_error();
}

TEST(wsl_send, a_throwing_procedure_still_answers_the_sender) {
    std::promise<void> thrown;
    std::promise<hwnd> ready;
    const std::string name =
        wsl_test::class_with([](hwnd window, std::uint32_t message, wparam w, lparam l) -> lresult {
            // The exception leaves the procedure; the sender below must still get an answer, 0.
            if (message == WM_DOUBLE) throw std::runtime_error("procedure failed");
            return def_window_proc(window, message, w, l);
        });
    queue_thread owner([&] {
        const hwnd window = wsl_test::create(name);
        ready.set_value(window);
        msg message;
        try {
            while (get_message(message)) dispatch_message(message);
        } catch (const std::runtime_error&) {
            thrown.set_value();
        }
        destroy_window(window);
    });
    const hwnd window = ready.get_future().get();
    EXPECT_EQ(send_message(window, WM_DOUBLE, 1, 0), 0);
    // Waiting here keeps the test alive until the owner has caught the exception.
    thrown.get_future().get();
}

TEST(wsl_send, same_thread_send_calls_the_procedure_directly) {
    int calls = 0;
    const hwnd window = wsl_test::create(
        wsl_test::class_with([&](hwnd self, std::uint32_t message, wparam w, lparam l) -> lresult {
            if (message == WM_DOUBLE) {
                ++calls;
                return static_cast<lresult>(w) * 2;
            }
            return def_window_proc(self, message, w, l);
        }));
    // A send on the owning thread calls the procedure directly, 4 * 2 = 8, without queueing
    // anything.
    EXPECT_EQ(send_message(window, WM_DOUBLE, 4, 0), 8);
    EXPECT_EQ(calls, 1);
    msg message;
    EXPECT_FALSE(peek_message(message, {}, PM_NOREMOVE)) << "nothing was queued";
    destroy_window(window);
}

}  // namespace
