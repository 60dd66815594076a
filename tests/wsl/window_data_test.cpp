// What windows carry: text, window longs, properties, show and enable state.

#include <gtest/gtest.h>

#include "wsl_test_support.h"

namespace {

using namespace wsl;
using wsl_test::logged_message;
using wsl_test::message_log;

TEST(wsl_window_data, window_longs_read_back_and_return_the_previous_value) {
    message_log log;
    // Created with style WS_CAPTION and id 17, the initial values in the table below.
    const hwnd window = wsl_test::create(wsl_test::logging_class(log), 0, WS_CAPTION, 17);
    struct field {
        int index;
        std::intptr_t initial;
        std::intptr_t changed;
    };
    // Each row gives an index, its value after creation and a value to store.
    const field fields[] = {
        {GWL_STYLE, static_cast<std::intptr_t>(WS_CAPTION), static_cast<std::intptr_t>(WS_POPUP)},
        {GWL_EXSTYLE, 0, static_cast<std::intptr_t>(WS_EX_TOPMOST)},
        {GWLP_ID, 17, 1088},
        {GWLP_USERDATA, 0, -12345},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(get_window_long(window, f.index), f.initial) << f.index;
        // set_window_long returns the value it replaced.
        EXPECT_EQ(set_window_long(window, f.index, f.changed), f.initial) << f.index;
        EXPECT_EQ(get_window_long(window, f.index), f.changed) << f.index;
    }
    // After GWLP_ID becomes 1088, no dialog item with that id is found under parent 0.
    EXPECT_EQ(get_dlg_item(0, 1088), 0u);

    for (const int unsupported : {GWLP_WNDPROC, 7}) {
        // last_error is cleared first, so the check sees only this call's message.
        set_last_error("");
        EXPECT_EQ(set_window_long(window, unsupported, 99), 0);
        EXPECT_NE(last_error().find("not supported"), std::string::npos) << unsupported;
    }
    destroy_window(window);
    // A destroyed window reads as 0 and leaves a "no window" error.
    EXPECT_EQ(get_window_long(window, GWLP_USERDATA), 0);
    EXPECT_NE(last_error().find("no window"), std::string::npos);
}

TEST(wsl_window_data, properties_are_set_replaced_and_removed) {
    message_log log;
    const hwnd window = wsl_test::create(wsl_test::logging_class(log));
    EXPECT_FALSE(get_prop(window, "skin").has_value());
    EXPECT_TRUE(set_prop(window, "skin", 1));
    // Setting an existing name replaces its value, leaving one "skin" entry.
    EXPECT_TRUE(set_prop(window, "skin", 2));
    EXPECT_TRUE(set_prop(window, "old_proc", 3));
    EXPECT_EQ(get_prop(window, "skin"), 2);
    // remove_prop returns the removed value, so a second removal finds nothing.
    EXPECT_EQ(remove_prop(window, "skin"), 2);
    EXPECT_FALSE(remove_prop(window, "skin").has_value());
    EXPECT_EQ(get_prop(window, "old_proc"), 3);
    destroy_window(window);
    // After destruction, set_prop fails and no earlier property is readable.
    EXPECT_FALSE(set_prop(window, "skin", 1));
    EXPECT_FALSE(get_prop(window, "old_proc").has_value());
}

TEST(wsl_window_data, text_of_another_threads_window_is_the_stored_text) {
    std::promise<hwnd> ready;
    wsl_test::queue_thread owner([&] {
        // The owner answers WM_GETTEXT itself; other threads see the stored text.
        const hwnd window = wsl_test::create(wsl_test::class_with(
            [](hwnd self, std::uint32_t message, wparam w, lparam l) -> lresult {
                if (message == WM_GETTEXTLENGTH) return 6;
                if (message == WM_GETTEXT) {
                    // l carries the caller's buffer and w its size; snprintf writes at most w
                    // bytes including the terminator.
                    std::snprintf(reinterpret_cast<char*>(l), w, "%s", "custom");
                    return 6;
                }
                return def_window_proc(self, message, w, l);
            }));
        // The stored text differs from what the procedure answers, so the two reads below show
        // which path was used.
        set_window_text(window, "stored");
        // On the owner thread the read goes through the procedure's WM_GETTEXT.
        EXPECT_EQ(get_window_text(window), "custom");
        ready.set_value(window);
        // Keeps the owner thread, and so the window, alive while the main thread reads; WM_QUIT at
        // 343 ends the loop.
        wsl_test::pump_until_quit();
        destroy_window(window);
    });
    const hwnd window = ready.get_future().get();
    // From another thread the procedure is not called and the stored text comes back.
    EXPECT_EQ(get_window_text(window), "stored");
    post_thread_message(owner.id(), WM_QUIT, 0, 0);
}

TEST(wsl_window_data, show_state_follows_the_commands) {
    message_log log;
    const std::string name = wsl_test::logging_class(log);
    const hwnd parent = wsl_test::create(name);
    // WS_VISIBLE is set, yet the child is not visible while its parent is hidden.
    const hwnd child = wsl_test::create(name, parent, WS_CHILD | WS_VISIBLE);
    EXPECT_FALSE(is_window_visible(child)) << "its parent is hidden";
    log.clear();

    struct step {
        int command;
        bool was_visible, visible, iconic, zoomed;
    };
    // SW_HIDE keeps the maximized state, and SW_SHOWNORMAL clears it.
    const step steps[] = {
        {SW_SHOW, false, true, false, false},   {SW_MINIMIZE, true, true, true, false},
        {SW_RESTORE, true, true, false, false}, {SW_SHOWMAXIMIZED, true, true, false, true},
        {SW_HIDE, true, false, false, true},    {SW_SHOWNORMAL, false, true, false, false},
    };
    for (const auto& s : steps) {
        // show_window returns whether the window was visible before the command.
        EXPECT_EQ(show_window(parent, s.command), s.was_visible) << s.command;
        EXPECT_EQ(is_window_visible(parent), s.visible) << s.command;
        EXPECT_EQ(is_iconic(parent), s.iconic) << s.command;
        EXPECT_EQ(is_zoomed(parent), s.zoomed) << s.command;
    }
    EXPECT_TRUE(is_window_visible(child));
    // WM_SHOWWINDOW only where the visibility changed.
    const std::vector<logged_message> expected = {
        {parent, WM_SHOWWINDOW}, {parent, WM_SHOWWINDOW}, {parent, WM_SHOWWINDOW}};
    std::vector<logged_message> shown;
    for (const auto& entry : log.entries()) {
        if (entry.message == WM_SHOWWINDOW) shown.push_back(entry);
    }
    EXPECT_EQ(shown, expected);
    // 42 is not a show command, so the call returns false and sets last_error.
    EXPECT_FALSE(show_window(parent, 42));
    EXPECT_NE(last_error().find("not a show command"), std::string::npos);
    destroy_window(parent);
    EXPECT_FALSE(is_window_visible(child));
}

TEST(wsl_window_data, enable_sends_wm_enable_on_change) {
    message_log log;
    const hwnd window = wsl_test::create(wsl_test::logging_class(log));
    log.clear();
    EXPECT_TRUE(is_window_enabled(window));
    // enable_window returns whether the window was disabled before the call; the repeated disable
    // returns true and sends no WM_ENABLE, leaving two messages in the log.
    EXPECT_FALSE(enable_window(window, false));
    EXPECT_FALSE(is_window_enabled(window));
    EXPECT_TRUE(enable_window(window, false));
    EXPECT_TRUE(enable_window(window, true));
    EXPECT_TRUE(is_window_enabled(window));
    EXPECT_EQ(log.entries(),
              (std::vector<logged_message>{{window, WM_ENABLE}, {window, WM_ENABLE}}));
    destroy_window(window);
    EXPECT_FALSE(is_window_enabled(window));
}

}  // namespace
