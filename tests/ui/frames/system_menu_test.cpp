// The system menu of a captioned skinned window in the headless backend: a
// press on the icon corner or Alt+Space opens it, its entries follow the
// window's style and what the window added, the chosen entry arrives as
// WM_SYSCOMMAND, Escape sends nothing.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/wsl/wsl.h"
#include "ui/frames/skin_frame.h"
#include "ui/frames/tooltip.h"
#include "ui/language.h"
#include "ui/menus/menu_tracking.h"
#include "ui/menus/system_menu.h"
#include "ui/skin/skin_data.h"

namespace {

using namespace wsl;
using namespace qor::ui;

// A private message posted behind the input that opens the menu; it is handled while the menu is
// open, as the tooltip test confirms, and runs script_ there.
constexpr std::uint32_t step_message = WM_USER + 9;

// Drains every queued message for every window and returns when the queue is empty.
void pump() {
    msg m;
    while (peek_message(m, {}, PM_REMOVE)) dispatch_message(m);
}

class SystemMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(program_skin().read_skin_file(QOR_DATA_DIR, skin_file_name, true));
        program_language_texts().load_language_files(QOR_DATA_DIR, {"English"}, true);
        program_language_texts().set_current_language("English");
    }

    // Each call registers a new class and window, so one test can open several windows in a row
    // with different styles.
    void open(std::uint32_t style) {
        class_name_ = "system_menu_test_" + std::to_string(++count_);
        register_class(class_name_, [this](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
            // The script runs only when step_message is handled, never on creation.
            if (m == step_message) {
                if (script_) script_();
                return 0;
            }
            if (m == WM_SYSCOMMAND && (wp & SC_COMMAND_MASK) != SC_MOVE) {
                commands_.push_back(wp);
                return 0;
            }
            return def_window_proc(w, m, wp, l);
        });
        create_struct spec;
        spec.class_name = class_name_;
        spec.style = style;
        spec.x = 100;
        spec.y = 100;
        spec.width = 300;
        spec.height = 200;
        window_ = create_window(spec);
        ASSERT_NE(window_, 0u);
        // Kept so icon_corner can use the frame's border size.
        frame_ = skin_window(window_, "", frame_automatic, -1, -1);
        ASSERT_NE(frame_, nullptr);
        show_window(window_, SW_SHOW);
        pump();
    }

    void TearDown() override {
        if (is_window(window_)) destroy_window(window_);
        destroy_tooltip();
        pump();
        unregister_class(class_name_);
    }

    // Screen point 4 px inside the border from the top-left, where the frame answers HTSYSMENU.
    point icon_corner() const {
        rect r;
        get_window_rect(window_, r);
        return {r.left + frame_->config.border + 4, r.top + frame_->config.border + 4};
    }

    // Presses on the icon, then plays `keys` into the open menu.
    void press_icon_then(std::vector<std::uint32_t> keys) {
        // Keys are captured by value, since the script runs later, while the menu is open.
        script_ = [this, keys] {
            for (const std::uint32_t vk : keys) post_message(window_, WM_KEYDOWN, vk, 0);
        };
        const point at = icon_corner();
        // Checks the hit test first, so a failure shows the point missed the icon rather than the
        // menu failing.
        ASSERT_EQ(send_message(window_, WM_NCHITTEST, 0, point_to_lparam(at)), HTSYSMENU);
        input_mouse_move(at);
        input_mouse_button(mouse_button::left, true, at);
        // Posted between press and release so the script runs after the press has opened the menu.
        post_message(window_, step_message, 0, 0);
        input_mouse_button(mouse_button::left, false, at);
        pump();
    }

    static inline int count_ = 0;
    std::string class_name_;
    hwnd window_ = 0;
    skin_frame* frame_ = nullptr;
    std::function<void()> script_;
    std::vector<wparam> commands_;
};

constexpr std::uint32_t with_minimize = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr std::uint32_t without_minimize = WS_POPUP | WS_CAPTION | WS_SYSMENU;

TEST_F(SystemMenu, EntriesFollowTheStyleAndTheWindowsAdditions) {
    open(with_minimize);
    menu m = system_menu_of(window_);
    // Restore, minimize and close for a window with a minimize box.
    ASSERT_EQ(m.items().size(), 3u);
    EXPECT_EQ(m.items()[0].id, SC_RESTORE);
    EXPECT_TRUE(m.items()[0].disabled);  // neither minimised nor maximised
    EXPECT_EQ(m.items()[1].id, SC_MINIMIZE);
    EXPECT_FALSE(m.items()[1].disabled);
    EXPECT_EQ(m.items()[2].id, SC_CLOSE);
    menu extra;
    extra.add_separator().add_item(16, "Settings");
    set_system_menu_additions(window_, extra);
    m = system_menu_of(window_);
    // The added separator and item follow the three built-in entries.
    ASSERT_EQ(m.items().size(), 5u);
    EXPECT_EQ(m.items()[4].id, 16u);
    show_window(window_, SW_MINIMIZE);
    m = system_menu_of(window_);
    // Once minimised, restore is enabled and minimize is disabled.
    EXPECT_FALSE(m.items()[0].disabled);
    EXPECT_TRUE(m.items()[1].disabled);
}

TEST_F(SystemMenu, APressOnTheIconOpensItAndTheChoiceIsASystemCommand) {
    struct choice {
        std::uint32_t style;
        std::vector<std::uint32_t> keys;
        std::vector<wparam> expected;
    };
    // With restore disabled, Down from the start lands on minimize, or on close when there is no
    // minimize box; Up lands on the last entry; Escape chooses nothing.
    const choice choices[] = {
        {with_minimize, {VK_DOWN, VK_RETURN}, {SC_MINIMIZE}},
        {with_minimize, {VK_UP, VK_RETURN}, {SC_CLOSE}},
        {without_minimize, {VK_DOWN, VK_RETURN}, {SC_CLOSE}},
        {with_minimize, {VK_DOWN, VK_ESCAPE}, {}},
    };
    for (const choice& c : choices) {
        open(c.style);
        commands_.clear();
        press_icon_then(c.keys);
        EXPECT_EQ(commands_, c.expected);
        // No capture may outlive the menu.
        EXPECT_EQ(get_capture(), 0u);
        // Each case removes its window and class before the next call to open makes new ones.
        destroy_window(window_);
        pump();
        unregister_class(class_name_);
    }
}

TEST_F(SystemMenu, TheWindowsOwnEntriesAreChosenLikeTheOthers) {
    open(with_minimize);
    menu extra;
    extra.add_separator().add_item(16, "Settings");
    set_system_menu_additions(window_, extra);
    // Up reaches the last entry, the added item, whose id 16 arrives as the command.
    press_icon_then({VK_UP, VK_RETURN});
    EXPECT_EQ(commands_, std::vector<wparam>{16});
}

TEST_F(SystemMenu, AltSpaceOpensIt) {
    open(with_minimize);
    script_ = [this] {
        post_message(window_, WM_KEYDOWN, VK_UP, 0);
        post_message(window_, WM_KEYDOWN, VK_RETURN, 0);
    };
    // Alt+Space as a system key press; Up then Return chooses close, the last entry.
    post_message(window_, WM_SYSKEYDOWN, VK_SPACE, 0);
    post_message(window_, step_message, 0, 0);
    pump();
    EXPECT_EQ(commands_, std::vector<wparam>{SC_CLOSE});
}

}  // namespace

namespace {

TEST_F(SystemMenu, NoTooltipShowsWhileTheMenuIsOpen) {
    open(with_minimize);
    // Both flags start at the opposite of the expected result, so the checks fail if the script
    // never runs.
    bool open_during = false, tip_during = true;
    script_ = [&] {
        open_during = menu_is_open();
        show_tooltip("TIP_SETTINGS", {10, 10});
        tip_during = tooltip_window() != 0 && is_window_visible(tooltip_window());
        // Escape closes the menu without sending a command.
        post_message(window_, WM_KEYDOWN, VK_ESCAPE, 0);
    };
    post_message(window_, WM_SYSKEYDOWN, VK_SPACE, 0);
    post_message(window_, step_message, 0, 0);
    pump();
    EXPECT_TRUE(open_during);
    EXPECT_FALSE(tip_during);
    EXPECT_FALSE(menu_is_open());
    // Once the menu has closed, tooltips appear again.
    show_tooltip("TIP_SETTINGS", {10, 10});
    EXPECT_TRUE(tooltip_window() != 0 && is_window_visible(tooltip_window()));
}

}  // namespace
