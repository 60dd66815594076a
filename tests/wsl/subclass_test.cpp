// Subclassing: chains of procedures that call the one they replaced, and
// putting the previous ones back.

#include <gtest/gtest.h>

#include <string>

#include "wsl_test_support.h"

namespace {

using namespace wsl;

constexpr std::uint32_t WM_ASK = WM_APP + 7;

TEST(wsl_subclass, three_procedures_each_calling_the_previous) {
    std::string trail;
    const hwnd window = wsl_test::create(
        wsl_test::class_with([&](hwnd self, std::uint32_t message, wparam w, lparam l) -> lresult {
            if (message != WM_ASK) return def_window_proc(self, message, w, l);
            trail += "base";
            return 1;
        }));
    ASSERT_NE(window, 0u);
    // Entry level (1 to 3) holds the procedure that level replaced.
    window_proc replaced[4];
    for (int level = 1; level <= 3; ++level) {
        // The lambda keeps a reference to replaced[level] and reads it only when called, by which
        // time set_window_proc has returned and stored the procedure it replaced.
        replaced[level] =
            set_window_proc(window,
                            [&trail, level, &previous = replaced[level]](
                                hwnd self, std::uint32_t message, wparam w, lparam l) -> lresult {
                                if (message != WM_ASK)
                                    return call_window_proc(previous, self, message, w, l);
                                trail += std::to_string(level) + ">";
                                // Each level multiplies the result below it by 10 and adds its
                                // number: base 1, then 11, 112, 1123; the trail is written before
                                // going down, so the outermost level comes first.
                                return call_window_proc(previous, self, message, w, l) * 10 + level;
                            });
        ASSERT_TRUE(replaced[level]) << level;
    }

    EXPECT_EQ(send_message(window, WM_ASK, 0, 0), 1123);
    EXPECT_EQ(trail, "3>2>1>base");

    // Putting back what the third replaced leaves two in the chain.
    trail.clear();
    // replaced[3] is level 2's procedure, so the chain becomes 2, 1, base and gives 112.
    set_window_proc(window, replaced[3]);
    EXPECT_EQ(send_message(window, WM_ASK, 0, 0), 112);
    EXPECT_EQ(trail, "2>1>base");

    trail.clear();
    // replaced[1] is the base procedure, so only it answers, giving 1.
    set_window_proc(window, replaced[1]);
    EXPECT_EQ(send_message(window, WM_ASK, 0, 0), 1);
    EXPECT_EQ(trail, "base");

    // Unhandled messages pass down the chain to the default procedure.
    set_window_proc(window, replaced[3]);
    // The text messages are not WM_ASK, so each level passes them down to the base, which hands
    // them to def_window_proc.
    ASSERT_TRUE(set_window_text(window, "through the chain"));
    EXPECT_EQ(get_window_text(window), "through the chain");
    trail.clear();
    // Calling what get_window_proc returns runs the same chain as sending, giving 112.
    EXPECT_EQ(call_window_proc(get_window_proc(window), window, WM_ASK, 0, 0), 112);
    EXPECT_EQ(trail, "2>1>base");
    destroy_window(window);
}

TEST(wsl_subclass, bad_subclassing_fails_cleanly) {
    EXPECT_FALSE(set_window_proc(0xFFFFFFF1u, def_window_proc));
    EXPECT_NE(last_error().find("no window"), std::string::npos);
    // A handle that names no window has no procedure to return.
    EXPECT_FALSE(get_window_proc(0xFFFFFFF1u));

    const hwnd window = wsl_test::create(wsl_test::class_with(def_window_proc));
    EXPECT_FALSE(set_window_proc(window, window_proc{}));
    // An empty procedure is rejected and the error says it is empty.
    EXPECT_NE(last_error().find("empty"), std::string::npos);
    EXPECT_EQ(call_window_proc(window_proc{}, window, WM_QUERYENDSESSION, 0, 0), 1)
        << "an empty procedure falls back to the default one";
    destroy_window(window);
}

}  // namespace
