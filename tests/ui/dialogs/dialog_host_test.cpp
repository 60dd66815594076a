// The dialog host in the headless backend: the modal loop with its owner
// disabled, Escape, Enter and the default button, Tab navigation, and
// centring.

#include <gtest/gtest.h>

#include "dialog_script.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_placement.h"

namespace {

using namespace qor::ui;
using dialog_test::press;
using dialog_test::press_with_shift;
using dialog_test::script;
using dialog_test::scripted;

// Every control gets WS_VISIBLE and WS_TABSTOP and is 40 wide and 14 high. Column c starts at x =
// 10 + 45c, so column 0 spans 10 to 50 and column 1 spans 55 to 95.
dialog_item control(const char* class_name, std::intptr_t id, int column, std::uint32_t style = 0) {
    return {class_name, "text", style | wsl::WS_VISIBLE | wsl::WS_TABSTOP, 0, id,
            {10 + 45 * column, 40, 50 + 45 * column, 54}};
}

// A field, then OK, Cancel and a third button (1003), in tab order.
dialog_template form(std::intptr_t default_id) {
    dialog_template layout;
    layout.style = wsl::WS_POPUP | wsl::WS_CAPTION | wsl::WS_VISIBLE;
    layout.bounds = {0, 0, 200, 80};
    layout.title = "test";
    // Only the button whose id equals default_id gets BS_DEFPUSHBUTTON. With default_id 0 no
    // button does.
    const auto push = [&](std::intptr_t id) {
        return id == default_id ? wsl::BS_DEFPUSHBUTTON : wsl::BS_PUSHBUTTON;
    };
    layout.items = {control("Edit", 1010, 0), control("Button", wsl::IDOK, 1, push(wsl::IDOK)),
                    control("Button", wsl::IDCANCEL, 2, push(wsl::IDCANCEL)),
                    control("Button", 1003, 3, push(1003))};
    return layout;
}

// A visible 400x300 popup at (100,100) with default handling only. It serves as the owner that the
// modal loop disables and re-enables.
wsl::hwnd make_owner() {
    const std::string name = wsl_test::class_with([](wsl::hwnd w, std::uint32_t m, wsl::wparam wp, wsl::lparam l) {
        return wsl::def_window_proc(w, m, wp, l);
    });
    wsl::create_struct spec;
    spec.class_name = name;
    spec.style = wsl::WS_POPUP | wsl::WS_VISIBLE;
    spec.x = 100;
    spec.y = 100;
    spec.width = 400;
    spec.height = 300;
    return wsl::create_window(spec);
}

// Ends with the id of any clicked button (1003 included).
class ending_host : public dialog_host {
public:
    using dialog_host::dialog_host;

protected:
    // Ends the dialog on a click of any button, including 1003, and ignores the field 1010.
    void on_command(wsl::wparam command) override {
        if (wsl::high_word(command) == wsl::BN_CLICKED && wsl::low_word(command) != 1010)
            end(wsl::low_word(command));
    }
};

// Focus starts in the field, and the form has four tab stops. Three Tabs reach 1003. Six Tabs are
// 6 mod 4 = 2 steps, landing on Cancel, which gives 2, the same result as a focused Cancel.
// Shift+Tab from the field wraps back to 1003.
TEST(DialogHost, KeysEndTheDialogWithTheirResult) {
    const struct {
        const char* name;
        std::intptr_t default_id;
        std::vector<script::step> steps;
        wsl::lresult expected;
    } cases[] = {
        {"Escape", wsl::IDOK, {[](wsl::hwnd) { press(wsl::VK_ESCAPE); }}, 2},
        {"Enter in the field presses the default button", 1003, {[](wsl::hwnd) { press(wsl::VK_RETURN); }}, 1003},
        {"without a default button Enter means IDOK", 0, {[](wsl::hwnd) { press(wsl::VK_RETURN); }}, 1},
        {"Enter presses the focused push button", wsl::IDOK,
         {[](wsl::hwnd d) { wsl::set_focus(wsl::get_dlg_item(d, wsl::IDCANCEL)); },
          [](wsl::hwnd) { press(wsl::VK_RETURN); }},
         2},
        {"Tab moves on", wsl::IDOK, {[](wsl::hwnd) { press(wsl::VK_TAB); press(wsl::VK_TAB); press(wsl::VK_TAB); },
                                     [](wsl::hwnd) { press(wsl::VK_RETURN); }},
         1003},
        {"Tab wraps round", wsl::IDOK,
         {[](wsl::hwnd) { for (int i = 0; i < 6; ++i) press(wsl::VK_TAB); }, [](wsl::hwnd) { press(wsl::VK_RETURN); }},
         2},
        {"Shift+Tab goes back and wraps", 0,
         {[](wsl::hwnd) { press_with_shift(wsl::VK_TAB); }, [](wsl::hwnd) { press(wsl::VK_RETURN); }}, 1003},
        {"closing the window", wsl::IDOK, {[](wsl::hwnd d) { wsl::post_message(d, wsl::WM_CLOSE, 0, 0); }}, 2},
    };
    for (const auto& c : cases) {
        // Each case runs on its own thread with a message queue, with a fresh owner and script.
        wsl_test::queue_thread gui([&] {
            const wsl::hwnd owner = make_owner();
            bool owner_was_disabled = false;
            // This step runs first, while the modal loop is running, to record whether the owner
            // was disabled then.
            std::vector<script::step> steps = {[&](wsl::hwnd) { owner_was_disabled = !wsl::is_window_enabled(owner); }};
            steps.insert(steps.end(), c.steps.begin(), c.steps.end());
            script run_script(steps);
            scripted<ending_host> host(run_script, owner);
            run_script.start();
            EXPECT_EQ(host.run(form(c.default_id)), c.expected) << c.name;
            EXPECT_TRUE(run_script.finished()) << c.name;
            // After run returns, the dialog window is destroyed and the owner is enabled again.
            EXPECT_EQ(host.window(), 0u) << "the dialog window is gone after the run";
            EXPECT_TRUE(owner_was_disabled) << c.name;
            EXPECT_TRUE(wsl::is_window_enabled(owner)) << c.name;
            wsl::destroy_window(owner);
        });
    }
}

// The base dialog_host does not end on command 1003. finished() shows the IDOK step ran, which
// happens only if 1003 left the dialog open.
TEST(DialogHost, TheDefaultCommandHandlingEndsWithOkAndCancelOnly) {
    wsl_test::queue_thread gui([] {
        script run_script({[](wsl::hwnd d) { wsl::send_message(d, wsl::WM_COMMAND, 1003, 0); },
                           [](wsl::hwnd d) { wsl::send_message(d, wsl::WM_COMMAND, wsl::IDOK, 0); }});
        scripted<dialog_host> host(run_script);
        run_script.start();
        EXPECT_EQ(host.run(form(0)), 1);
        EXPECT_TRUE(run_script.finished()) << "1003 did not end the dialog";
    });
}

// A 400x300 owner at (100,100) has its centre at (300,250), so a 200x100 dialog goes to (200,200).
// A hidden owner centres the dialog on the work area instead. An owner centred at (left-100,
// top-100) would put the dialog off-screen, so it is clamped to the work area's top-left corner.
// An owner past the bottom-right is clamped so the dialog ends at the work area's edge.
TEST(DialogHost, CentringOverTheOwnerOrTheWorkArea) {
    wsl_test::queue_thread gui([] {
        const wsl::rect work = wsl::get_work_area();
        const wsl::hwnd owner = make_owner();
        wsl::create_struct spec;
        spec.class_name = wsl_test::class_with([](wsl::hwnd w, std::uint32_t m, wsl::wparam wp, wsl::lparam l) {
            return wsl::def_window_proc(w, m, wp, l);
        });
        spec.style = wsl::WS_POPUP;
        spec.width = 200;
        spec.height = 100;
        const wsl::hwnd dialog = wsl::create_window(spec);
        const struct {
            wsl::rect owner_at;
            bool owner_visible;
            wsl::point expected;
        } cases[] = {
            {{100, 100, 500, 400}, true, {200, 200}},
            {{100, 100, 500, 400}, false,
             {work.left + (work.width() - 200) / 2, work.top + (work.height() - 100) / 2}},
            {{work.left - 300, work.top - 300, work.left + 100, work.top + 100}, true, {work.left, work.top}},
            {{work.right - 100, work.bottom - 50, work.right + 300, work.bottom + 250}, true,
             {work.right - 200, work.bottom - 100}},
        };
        for (const auto& c : cases) {
            // The owner is moved for each case while the same dialog window is reused.
            wsl::move_window(owner, c.owner_at.left, c.owner_at.top, c.owner_at.width(), c.owner_at.height(), false);
            // The owner's visibility decides whether it or the work area is the centre.
            wsl::show_window(owner, c.owner_visible ? wsl::SW_SHOW : wsl::SW_HIDE);
            centre_dialog(dialog, owner);
            wsl::rect at;
            ASSERT_TRUE(wsl::get_window_rect(dialog, at));
            EXPECT_EQ(at.top_left(), c.expected) << c.owner_at.left << "," << c.owner_at.top;
            EXPECT_EQ(at.width(), 200) << "centring does not resize";
        }
        wsl::destroy_window(dialog);
        wsl::destroy_window(owner);
    });
}

}  // namespace
