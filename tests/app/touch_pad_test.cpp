// The touch pad in the headless backend: its keys append their digits to
// the code field of a window and tell that window as typing does; closing
// hides it, and showing it again keeps where it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/touch_pad.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/widgets/edit_control.h"

namespace {

using namespace qor;

// The main window counts EN_CHANGE notifications only from a child with this id.
constexpr int code_field_id = 1007;

TEST(TouchPad, CommandsTypeTheirDigits) {
    const struct {
        int command;
        std::optional<char> digit;
    } cases[] = {{1037, std::nullopt}, {1038, '1'}, {1041, '4'}, {1046, '9'}, {1047, '0'},
                 {1048, std::nullopt}, {1049, std::nullopt}, {1, std::nullopt}};
    // Only the listed ids are checked: 1038, 1041, 1046 and 1047 give '1', '4', '9' and '0', while
    // 1037, 1048, 1049 and 1 give no digit.
    for (const auto& c : cases) EXPECT_EQ(touch_pad_digit(c.command), c.digit) << c.command;
}

TEST(TouchPad, KeysAppendToTheCodeFieldAndTellItsWindow) {
    std::string field_text;
    std::vector<std::string> logged;
    int changes = 0;
    bool hidden_after_close = false, exists_after_close = false;
    wsl::rect first_place, second_place;
    // All window work runs on one queue thread; results are copied into the captured locals and
    // checked only after join.
    wsl_test::queue_thread gui([&] {
        ASSERT_TRUE(ui::register_edit_class());
        const std::string main_class = wsl_test::class_with([&](wsl::hwnd w, std::uint32_t m, wsl::wparam wp, wsl::lparam l) {
            if (m == wsl::WM_COMMAND && wsl::low_word(wp) == code_field_id && wsl::high_word(wp) == wsl::EN_CHANGE) ++changes;
            return wsl::def_window_proc(w, m, wp, l);
        });
        const wsl::hwnd main = wsl_test::create_at(main_class, {100, 100, 400, 500}, wsl::WS_POPUP | wsl::WS_VISIBLE);
        const wsl::hwnd field = wsl_test::create(ui::edit_class_name, main, wsl::WS_CHILD | wsl::WS_VISIBLE, code_field_id);
        // The field starts with "7", so the expected text shows that keys append rather than
        // replace.
        wsl::set_window_text(field, "7");
        {
            // The inner scope destroys the pad before its main window is destroyed.
            touch_pad pad(field, [&](const std::string& line) { logged.push_back(line); });
            std::string error;
            ASSERT_TRUE(pad.create(error)) << error;
            EXPECT_FALSE(wsl::is_window_visible(pad.window())) << "created hidden";
            pad.show();
            wsl::get_window_rect(pad.window(), first_place);
            // With "7" already there, the expected "7420" means these three keys type 4, 2 and 0,
            // one EN_CHANGE each, hence changes == 3.
            for (const int key : {1041, 1039, 1047})
                wsl::send_message(wsl::get_dlg_item(pad.window(), key), wsl::BM_CLICK, 0, 0);
            field_text = wsl::get_window_text(field);
            // Closing must hide the pad, not destroy it, as the two flags below record.
            wsl::send_message(pad.window(), wsl::WM_CLOSE, 0, 0);
            exists_after_close = wsl::is_window(pad.window());
            hidden_after_close = !wsl::is_window_visible(pad.window());
            // Moved while hidden, to check that the next show() keeps this place instead of
            // placing the pad again.
            wsl::move_window(pad.window(), 600, 50, first_place.width(), first_place.height(), false);
            pad.show();
            wsl::get_window_rect(pad.window(), second_place);
        }
        wsl::destroy_window(main);
    });
    gui.join();
    EXPECT_EQ(field_text, "7420");
    EXPECT_EQ(changes, 3);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "touch pad: the code field holds \"7420\"");
    EXPECT_TRUE(exists_after_close);
    EXPECT_TRUE(hidden_after_close);
    // The first show puts the pad at or past x = 400, beside the main window.
    EXPECT_GE(first_place.left, 400) << "first shown beside the main window";
    EXPECT_EQ(second_place.left, 600) << "shown again where it was left";
    EXPECT_EQ(second_place.top, 50);
}

}  // namespace
