// The per-thread activation hook.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "wsl_test_support.h"

namespace {

using namespace wsl;
using wsl_test::queue_thread;

TEST(wsl_activation_hook, sees_each_window_of_its_thread_once_created) {
    // Each test runs on its own queue_thread, since the hook belongs to the thread that sets it.
    queue_thread gui([] {
        wsl_test::message_log log;
        const std::string name = wsl_test::logging_class(log);
        std::vector<std::string> seen;
        // Setting the first hook returns an empty previous hook, so the result is false.
        EXPECT_FALSE(set_activation_hook([&](hwnd window) {
            // The window is fully created: WM_CREATE has been answered.
            const auto entries = log.entries();
            const bool created =
                std::find(entries.begin(), entries.end(),
                          wsl_test::logged_message{window, WM_CREATE}) != entries.end();
            // Adds :early if WM_CREATE was not yet in the log when the hook ran for that window.
            seen.push_back("first:" + get_class_name(window) + (created ? "" : ":early"));
        }));
        const hwnd first = wsl_test::create(name);

        // A second hook keeps the chain by calling the previous one first.
        activation_hook previous;
        // set_activation_hook returns the hook it replaces; calling it first keeps the chain, so a
        // later window yields the first hook's entry and then "second".
        previous = set_activation_hook([&](hwnd window) {
            previous(window);
            seen.push_back("second");
        });
        ASSERT_TRUE(previous);
        const hwnd second = wsl_test::create(name, first, WS_CHILD);

        // Another thread's windows do not reach this thread's hook.
        queue_thread other([&] { destroy_window(wsl_test::create(name)); });
        other.join();

        // Clearing returns the chained hook, which is non-empty; the window created next reaches
        // no hook.
        EXPECT_TRUE(set_activation_hook({}));
        wsl_test::create(name, first, WS_CHILD);
        // Two windows of this thread were created while a hook was set, the first with one hook
        // and the second with both; neither the other thread's window nor the last window adds
        // anything.
        EXPECT_EQ(seen, (std::vector<std::string>{"first:" + name, "first:" + name, "second"}));
        (void)second;
        destroy_window(first);
    });
}

TEST(wsl_activation_hook, a_hook_that_destroys_the_window_fails_the_creation) {
    queue_thread gui([] {
        const std::string name = wsl_test::class_with(def_window_proc);
        // A hook that destroys the window makes create return 0, and last_error names the
        // activation hook.
        set_activation_hook([](hwnd window) { destroy_window(window); });
        EXPECT_EQ(wsl_test::create(name), 0u);
        EXPECT_NE(last_error().find("activation hook"), std::string::npos) << last_error();
        // The hook is cleared so later windows on this thread are not destroyed.
        set_activation_hook({});
    });
}

}  // namespace
