// The tracking loop of popup menus in the headless backend, driven by input
// that the owner window posts while the loop runs: choosing with the mouse
// and the keys, sub-menus, the endings that choose nothing, WM_COMMAND for
// the owner, and the capture and windows given back at the end.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/wsl/wsl.h"
#include "sample_menu.h"
#include "ui/menus/menu_layout.h"
#include "ui/menus/menu_tracking.h"
#include "ui/menus/popup_menu_window.h"

namespace {

using namespace wsl;
using namespace qor::ui;

// A message id private to the owner window; each one it receives runs the next step of the script.
constexpr std::uint32_t step_message = WM_USER + 7;
constexpr point menu_at{100, 100};

using menu_test::sample_menu;

// The screen centre of item `index` of a menu opened at `at`.
point item_centre(const menu& m, int index, point at = menu_at) {
    // The real text measurer is used, so the rows match the popup track_popup_menu shows. Row
    // coordinates are relative to the popup, so they are offset by `at`.
    const wsl::rect row = layout_menu(m, measure_menu_text).rows.at(static_cast<std::size_t>(index));
    return {at.x + (row.left + row.right) / 2, at.y + (row.top + row.bottom) / 2};
}

// Where the sub-menu of item `index` opens.
point sub_menu_at(const menu& m, int index) {
    const menu_layout layout = layout_menu(m, measure_menu_text);
    const wsl::rect row = layout.rows.at(static_cast<std::size_t>(index));
    // The sub-menu opens right of the row's outer edge. It is raised by the frame so its first row
    // lines up with the parent row.
    return {menu_at.x + row.right + menu_frame, menu_at.y + row.top - menu_frame};
}

// The pointer moves first, so the menu sees it over the point before the press and release arrive.
void click(point at, mouse_button button = mouse_button::left) {
    input_mouse_move(at);
    input_mouse_button(button, true, at);
    input_mouse_button(button, false, at);
}

// The owner window's procedure runs the script one step per step_message while the menu's tracking
// loop is dispatching, and it records every WM_COMMAND it gets.
class MenuTracking : public ::testing::Test {
protected:
    void SetUp() override {
        // count_ is static and grows with each test, so register_class never sees a class name
        // twice.
        class_name_ = "menu_owner_" + std::to_string(++count_);
        register_class(class_name_, [this](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
            if (m == step_message) {
                // Each step posts input, then the next step behind it.
                if (next_ < steps_.size()) steps_[next_++]();
                // The next step is posted after this step's input. It therefore sits behind that
                // input, and the menu handles the input first, for example opening a sub-menu
                // before the next keys.
                if (next_ < steps_.size()) post_message(w, step_message, 0, 0);
                return 0;
            }
            if (m == WM_COMMAND) commands_.push_back(wp);
            return def_window_proc(w, m, wp, l);
        });
        create_struct spec;
        spec.class_name = class_name_;
        spec.style = WS_POPUP | WS_VISIBLE;
        // The owner lies at 600..700 by 500..580. A press at (650, 520) in the ending test lands
        // on it, outside the popup.
        spec.x = 600;
        spec.y = 500;
        spec.width = 100;
        spec.height = 80;
        owner_ = create_window(spec);
        ASSERT_NE(owner_, 0u);
    }

    // Pumping after destruction drains whatever the window or the script left queued.
    void TearDown() override {
        destroy_window(owner_);
        pump();
    }

    void pump() {
        msg m;
        while (peek_message(m, {}, PM_REMOVE)) dispatch_message(m);
    }

    // Keys are posted to the owner rather than to the popup; the tracking loop reads them from the
    // queue.
    void key(std::uint32_t vk) { post_message(owner_, WM_KEYDOWN, vk, 0); }

    std::uintptr_t track(const menu& m, std::uint32_t flags, std::vector<std::function<void()>> steps,
                         bool fall_back = true) {
        pump();  // no step of an earlier script left
        steps_ = std::move(steps);
        // Should the loop outlive the script, Escape ends it and the test
        // fails instead of hanging.
        if (fall_back) steps_.push_back([this] {
            fell_back_ = true;
            // Two Escapes are sent because one Escape with a sub-menu open closes only the
            // sub-menu, as the endings test shows.
            key(VK_ESCAPE);
            key(VK_ESCAPE);
        });
        next_ = 0;
        fell_back_ = false;
        // The first step is queued before tracking starts, so it is dispatched from inside
        // track_popup_menu's loop.
        post_message(owner_, step_message, 0, 0);
        const std::uintptr_t answer = track_popup_menu(m, flags, menu_at, owner_);
        // fell_back_ becomes true only if the loop was still running when the script ran out and
        // the fallback step fired.
        EXPECT_FALSE(fell_back_) << "the menu was still open after the input";
        return answer;
    }

    hwnd owner_ = 0;
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
    bool fell_back_ = false;
    std::vector<wparam> commands_;
    std::string class_name_;
    static inline int count_ = 0;
};

TEST_F(MenuTracking, MouseAndKeysChooseWhatTheyPointAt) {
    const menu m = sample_menu();
    struct choice {
        const char* what;
        std::vector<std::function<void()>> steps;
        std::uintptr_t expected;
    };
    // Sample ids: item 0 is command 1, item 4 is command 3, and the sub-menu holds 230 and 231.
    // Down twice from nothing selects 0 and then 3, skipping the separator and the disabled item.
    // Enter opens the sub-menu, and the second Enter takes 230. Inputs are split into two steps
    // where the sub-menu must be open before the next input.
    const std::vector<choice> choices = {
        {"click on the first item", {[&] { click(item_centre(m, 0)); }}, 1},
        {"click on the last item", {[&] { click(item_centre(m, 4)); }}, 3},
        {"down twice opens the sub-menu's first entry with Enter",
         {[&] { key(VK_DOWN); key(VK_DOWN); key(VK_RETURN); }, [&] { key(VK_RETURN); }}, 230},
        {"up from nothing is the last item", {[&] { key(VK_UP); key(VK_RETURN); }}, 3},
        {"right opens the sub-menu, down and Enter take its second entry",
         {[&] { key(VK_DOWN); key(VK_DOWN); key(VK_RIGHT); }, [&] { key(VK_DOWN); key(VK_RETURN); }}, 231},
        {"hovering opens the sub-menu, a click takes its entry",
         {[&] { input_mouse_move(item_centre(m, 3)); },
          [&] { click(item_centre(*m.items()[3].sub, 1, sub_menu_at(m, 3))); }},
         231},
        {"a move report of a pointer that stays keeps the sub-menu the keys opened",
         {[&] { input_mouse_move(item_centre(m, 0)); key(VK_DOWN); key(VK_RIGHT); },
          [&] { input_mouse_move(item_centre(m, 0)); key(VK_DOWN); key(VK_RETURN); }},
         231},
        {"a click on a disabled item or a separator does nothing",
         {[&] { click(item_centre(m, 2)); click(item_centre(m, 1)); }, [&] { click(item_centre(m, 0)); }}, 1},
        {"left closes the sub-menu only",
         {[&] { key(VK_DOWN); key(VK_DOWN); key(VK_RIGHT); }, [&] { key(VK_LEFT); key(VK_DOWN); key(VK_RETURN); }}, 3},
        {"a release outside (of the press that opened it) does not end it",
         {[&] { input_mouse_button(mouse_button::left, false, {10, 10}); }, [&] { click(item_centre(m, 4)); }}, 3},
    };
    // After every choice no window may keep the capture. With TPM_RETURNCMD no WM_COMMAND may
    // arrive. Pumping clears leftovers before the next choice.
    for (const choice& c : choices) {
        EXPECT_EQ(track(m, TPM_RETURNCMD, c.steps), c.expected) << c.what;
        EXPECT_EQ(get_capture(), 0u) << c.what;
        EXPECT_TRUE(commands_.empty()) << c.what;
        pump();
    }
}

TEST_F(MenuTracking, EscapeAPressOutsideAndWmQuitChooseNothing) {
    const menu m = sample_menu();
    struct ending {
        const char* what;
        std::vector<std::function<void()>> steps;
    };
    // Each ending must return 0. The capture case has the owner take the capture from the menu
    // while it tracks.
    const std::vector<ending> endings = {
        {"Escape", {[&] { key(VK_DOWN); key(VK_ESCAPE); }}},
        {"Escape in the sub-menu, then at the top",
         {[&] { key(VK_DOWN); key(VK_DOWN); key(VK_RIGHT); key(VK_ESCAPE); }, [&] { key(VK_ESCAPE); }}},
        {"a press outside", {[&] { input_mouse_button(mouse_button::left, true, {20, 20}); }}},
        {"a right press outside", {[&] { input_mouse_button(mouse_button::right, true, {650, 520}); }}},
        {"the capture taken away", {[&] { set_capture(owner_); }}},
    };
    for (const ending& e : endings) {
        EXPECT_EQ(track(m, TPM_RETURNCMD, e.steps), 0u) << e.what;
        pump();
        // The capture case leaves the owner holding the capture, so it is released before the next
        // ending.
        release_capture();
    }
    // There is no fallback here because WM_QUIT itself ends the loop. The quit message must then
    // be back in the queue with its code 42 for the caller's own loop.
    EXPECT_EQ(track(m, TPM_RETURNCMD, {[] { post_quit_message(42); }}, false), 0u);
    msg quit;
    ASSERT_TRUE(peek_message(quit, {}, PM_REMOVE));
    EXPECT_EQ(quit.message, static_cast<std::uint32_t>(WM_QUIT));
    EXPECT_EQ(quit.w, 42u);
}

TEST_F(MenuTracking, WithoutReturnCmdTheChoiceIsPostedToTheOwner) {
    const menu m = sample_menu();
    // Without TPM_RETURNCMD the chosen id is still returned, and it is also posted to the owner as
    // WM_COMMAND.
    EXPECT_EQ(track(m, 0, {[&] { click(item_centre(m, 0)); }}), 1u);
    EXPECT_TRUE(commands_.empty());  // posted, not sent
    pump();
    // The posted WM_COMMAND carries the id, 1, as its wparam.
    EXPECT_EQ(commands_, std::vector<wparam>{1});
    commands_.clear();
    EXPECT_EQ(track(m, 0, {[&] { key(VK_ESCAPE); }}), 0u);
    pump();
    EXPECT_TRUE(commands_.empty());
}

TEST_F(MenuTracking, TheRightButtonChoosesOnlyWhenAsked) {
    const menu m = sample_menu();
    // With TPM_RIGHTBUTTON a right click on item 4 chooses command 3.
    EXPECT_EQ(track(m, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                    {[&] { click(item_centre(m, 4), mouse_button::right); }}),
              3u);
    // Without the flag the right click chooses nothing and the loop goes on, so Escape ends it
    // with 0.
    EXPECT_EQ(track(m, TPM_RETURNCMD,
                    {[&] { click(item_centre(m, 4), mouse_button::right); }, [&] { key(VK_ESCAPE); }}),
              0u);
}

TEST_F(MenuTracking, AnEmptyMenuReturnsAtOnce) {
    // An empty menu returns 0 at once. No script is needed, so track_popup_menu is called
    // directly, and it takes no capture.
    EXPECT_EQ(track_popup_menu(menu{}, TPM_RETURNCMD, menu_at, owner_), 0u);
    EXPECT_EQ(get_capture(), 0u);
}

}  // namespace
