// The end-of-session form on a real X server with the real relay and the
// real programs: a headless desk creates a session, the client joins it
// with a display and an end-of-session form in its folder's dialogs.ini.
// When the desk goes, the client shows the form; the person ticks its check
// box, chooses another item from its drop-down list and presses OK, and the
// relay logs the answers the client posts.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "main_window_geometry.h"
#include "platform/wsl/font.h"
#include "session_fixture.h"
#include "x_tools.h"

namespace {

using display_test::screenshot;
using display_test::xdotool;
using wsl::rect;

constexpr int screen_width = display_test::test_screen_width, screen_height = display_test::test_screen_height;
constexpr wsl::colour marker_green = 0x00FF00;  // the form's comment field

// The form, in dialog units. The comment field is green so that the test
// finds the form on the screen; the other controls are placed from it.
const rect comment_field{10, 10, 190, 24};
const rect solved_box{10, 32, 110, 44};
const rect colour_box{110, 32, 190, 44};
const rect ok_button{75, 60, 125, 74};

std::string end_form() {
    auto place = [](const rect& r) {
        return "left=\"" + std::to_string(r.left) + "\" top=\"" + std::to_string(r.top) + "\" width=\"" +
               std::to_string(r.width()) + "\" height=\"" + std::to_string(r.height()) + "\"";
    };
    return "<dialog width=\"200\" height=\"80\" title=\"How did it go?\" style=\"WS_CAPTION WS_POPUP WS_SYSMENU\">"
           "<Edit result=\"comment\" bcolor=\"65280\" " + place(comment_field) + ">fine</Edit>"
           "<Button result=\"solved\" style=\"BS_AUTOCHECKBOX\" title=\"Solved\" " + place(solved_box) +
           ">false</Button>"
           "<ComboBox result=\"colour\" style=\"CBS_DROPDOWNLIST\" " + place(colour_box) + ">red;green;blue</ComboBox>"
           "<Button id=\"IDOK\" style=\"1\" title=\"OK\" " + place(ok_button) + "/>"
           "<data result=\"kind\">end form</data></dialog>";
}

// The top left pixel of the green comment field on the screen, if it shows.
std::optional<wsl::point> green_field(const wsl::bitmap& shot) {
    for (int y = 0; y < screen_height; y += 2)
        for (int x = 0; x < screen_width; x += 2)
            if (shot.colour_at(x, y) == marker_green) {
                int left = x, top = y;
                while (left > 0 && shot.colour_at(left - 1, y) == marker_green) --left;
                while (top > 0 && shot.colour_at(left, top - 1) == marker_green) --top;
                return wsl::point{left, top};
            }
    return std::nullopt;
}

class end_form_window : public display_test::session_fixture {
protected:
    // The screen rectangle of a form control, from where the comment field shows.
    rect place_of(const rect& control, wsl::point field_at) const {
        const rect field = wsl::dialog_units_to_pixels(comment_field);
        const rect target = wsl::dialog_units_to_pixels(control);
        return wsl::rect_of_size(field_at.x + target.left - field.left, field_at.y + target.top - field.top,
                                 target.width(), target.height());
    }
    wsl::point centre_of(const rect& control, wsl::point field_at) const {
        const rect r = place_of(control, field_at);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // Waits until `area` of the screen looks (un)like `before`.
    bool wait_for_change(const rect& area, const wsl::bitmap& before, bool changed) const {
        return display_test::wait_for_screenshot(
            server_->display(), area,
            [&](const wsl::bitmap& now) {
                bool differs = false;
                for (int y = 0; y < now.height() && !differs; ++y)
                    for (int x = 0; x < now.width() && !differs; ++x)
                        differs = now.colour_at(x, y) != before.colour_at(x, y);
                return differs == changed;
            },
            std::chrono::seconds(30));
    }

    // Drops the list below the colour box and chooses its first item.
    void choose_first_colour(wsl::point field_at) const {
        const rect box = place_of(colour_box, field_at);
        // Below the box, where the list drops: its first row starts within
        // the list's frame and is at least 20 pixels high.
        const rect below = wsl::rect_of_size(box.left + 4, box.bottom + 6, 40, 10);
        const wsl::bitmap closed = screenshot(server_->display(), below);
        click(centre_of(colour_box, field_at));
        ASSERT_TRUE(wait_for_change(below, closed, true)) << "no list below the box";
        keep_screen("end_form_list.png");
        click({box.left + 24, box.bottom + 13});
        ASSERT_TRUE(wait_for_change(below, closed, false)) << "the list stays open";
    }
};

TEST_F(end_form_window, TheFormsAnswersReachTheRelay) {
    const std::string relay = relay_address();
    desk_ = std::make_unique<qor_test::program_process>(
        qor_test::desk_binary(), std::vector<std::string>{"--relay", relay, "--get-code", "--output-file", "code.txt"},
        (folder_ / "desk").string());
    ASSERT_TRUE(desk_->wait_for_text("code.txt", " ")) << desk_->standard_error();
    std::ifstream code_file(folder_ / "desk" / "code.txt");
    std::string code;
    code_file >> code;

    std::ofstream(folder_ / "client" / "dialogs.ini") << "[English]\neos_dialog=" << end_form() << "\n";
    std::ofstream(folder_ / "client" / "QORConfiguration.ini") << "[QORLanguage]\nlanguage0=English\n";
    client_ = std::make_unique<qor_test::program_process>(
        qor_test::client_binary(), std::vector<std::string>{"-debug", "--relay", relay, "--connect", code, "--auto-close"},
        (folder_ / "client").string(), server_->display());
    ASSERT_TRUE(client_->wait_for_log("channel connected")) << client_->standard_error();

    desk_->stop();
    std::optional<wsl::point> field;
    ASSERT_TRUE(display_test::wait_for_screenshot(
        server_->display(), {0, 0, screen_width, screen_height},
        [&](const wsl::bitmap& shot) { return (field = green_field(shot)).has_value(); }, std::chrono::seconds(60)))
        << "no end-of-session form\n" << client_->standard_error();
    keep_screen("end_form.png");
    click(centre_of(solved_box, *field));
    choose_first_colour(*field);
    click(centre_of(ok_button, *field));

    ASSERT_TRUE(client_->wait_for_log("done posting results")) << client_->standard_error();
    const std::string log = relay_->log_text();
    const std::size_t posted = log.find("message [message]: [<results>");
    ASSERT_NE(posted, std::string::npos) << log;
    const std::string line = log.substr(posted, log.find('\n', posted) - posted);
    for (const char* answer :
         {"<comment>fine</comment>", "<solved>true</solved>", "<colour>red</colour>", "<kind>end form</kind>"})
        EXPECT_NE(line.find(answer), std::string::npos) << answer << " in " << line;
    const int status = client_->wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
