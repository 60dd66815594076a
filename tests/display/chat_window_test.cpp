// A whole session in windows on a real X server with the real programs and a
// local relay, driven by xdotool like a person: the desk waits for the
// client in the short form; when the client joins, both windows grow by the
// chat area; the client types "hello", Shift+Enter, "world" and Enter, and
// the two lines show on both sides; "Copy" from the desk's chat menu puts
// them on the clipboard; the client's iconize button makes its window small
// and back, and a line from the desk brings it back as well; the desk's end
// button ends the session and both programs end. Screens are checked by
// colour classes and text-ink boxes and saved in the test's folder.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "main_window_geometry.h"
#include "pixel_checks.h"
#include "session_fixture.h"
#include "platform/wsl/font.h"
#include "tests/app/program_process.h"
#include "tests/relay/relay_process.h"
#include "x_tools.h"
#include "xvfb_server.h"

namespace {

using display_test::ink_boxes;
using display_test::near_share;
using display_test::wait_until;
using display_test::xdotool;
using wsl::rect;

constexpr int screen_width = display_test::test_screen_width, screen_height = display_test::test_screen_height;
constexpr int border = display_test::main_border, caption = display_test::main_caption;
constexpr std::uint32_t root_black = 0x000000, white = 0xFFFFFF;
constexpr int title_button_side = 23;
const rect chat_view_units{1, 125, 172, 194};
const rect chat_input_units{2, 198, 137, 219};
const rect end_button_units{5, 34, 26, 53};
const rect description_units{7, 62, 166, 111};
// Below the welcome text and the first lines: white while the chat shows.
const rect chat_lower_units{10, 175, 160, 190};

// A main window placed with its top-left corner at `corner`.
struct placed_window {
    wsl::point corner;

    rect area(const rect& units) const {
        const rect pixels = wsl::dialog_units_to_pixels(units);
        return rect{corner.x + border + pixels.left, corner.y + border + caption + pixels.top,
                    corner.x + border + pixels.right, corner.y + border + caption + pixels.bottom};
    }
    wsl::point centre(const rect& units) const {
        const rect r = area(units);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    std::string position() const {
        return "main?pos=lefttop(" + std::to_string(corner.x) + "," + std::to_string(corner.y) + ")";
    }
};

class chat_window_session : public display_test::session_fixture {
protected:
    bool wait_for_screen(const std::function<bool(const wsl::bitmap&)>& check) const {
        return display_test::wait_for_screenshot(display(), {0, 0, screen_width, screen_height}, check,
                                                 std::chrono::seconds(60));
    }

    // The window's right edge, measured on the screen: the first black
    // pixel right of its corner, along its caption.
    static int right_edge(const wsl::bitmap& shot, const placed_window& window) {
        const int y = window.corner.y + caption / 2;
        int x = window.corner.x + 2;
        while (x < screen_width && near_share(shot, wsl::rect_of_size(x, y, 1, 1), root_black, 4) < 1.0) ++x;
        return x;
    }

    // The iconize title button: the second square from the right.
    static wsl::point iconize_button(const wsl::bitmap& shot, const placed_window& window) {
        const int right = right_edge(shot, window);
        return {right - border - 2 * title_button_side + title_button_side / 2,
                window.corner.y + (caption + border - 22) / 2 + title_button_side / 2};
    }

    static bool chat_shows(const wsl::bitmap& shot, const placed_window& window) {
        return near_share(shot, window.area(chat_lower_units), white, 8) > 0.9;
    }
    static bool nothing_at_chat(const wsl::bitmap& shot, const placed_window& window) {
        return near_share(shot, window.area(chat_lower_units), root_black, 8) > 0.9;
    }
    // The bottom of the lowest text in the chat view.
    static int lowest_ink(const wsl::bitmap& shot, const placed_window& window) {
        int bottom = 0;
        for (const rect& box : ink_boxes(shot, window.area(chat_view_units), wsl::rgb(255, 255, 255)))
            bottom = std::max(bottom, box.bottom);
        return bottom;
    }

    const placed_window desk_window_{{40, 40}};
    const placed_window client_window_{{440, 40}};
};

TEST_F(chat_window_session, ChatCopyIconizeAndEndInTwoWindows) {
    desk_ = std::make_unique<qor_test::program_process>(
        qor_test::desk_binary(),
        std::vector<std::string>{"--relay", relay_address(), "--get-code", "--output-file", "code.txt",
                                 "--silent", "--auto-close", "--on-load", desk_window_.position()},
        (folder_ / "desk").string(), display());
    ASSERT_TRUE(wait_until([&] { return !display_test::read_text_file((folder_ / "desk" / "code.txt").string()).empty(); },
                           std::chrono::seconds(60)))
        << "the desk wrote no code\n" << desk_->standard_error();
    const std::string written = display_test::read_text_file((folder_ / "desk" / "code.txt").string());
    const std::string code = written.substr(0, written.find(' '));

    // Waiting for the client, the desk's window ends at its close button.
    ASSERT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) {
        return near_share(shot, desk_window_.area(description_units), root_black, 8) < 0.1 &&
               nothing_at_chat(shot, desk_window_);
    })) << "the desk's short window did not show\n" << desk_->standard_error();
    keep_screen("desk_waiting.png");

    client_ = std::make_unique<qor_test::program_process>(
        qor_test::client_binary(),
        std::vector<std::string>{"--relay", relay_address(), "--connect", code, "--silent", "--auto-close",
                                 "--on-load", client_window_.position()},
        (folder_ / "client").string(), display());
    ASSERT_TRUE(wait_until([&] { return relay_->logged("desk and client joined"); }, std::chrono::seconds(60)))
        << "the relay saw no join\n" << relay_->log_text() << "\nclient:\n" << client_->standard_error();
    // Connected: both windows grow by the chat area.
    ASSERT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) {
        return chat_shows(shot, desk_window_) && chat_shows(shot, client_window_);
    })) << "the windows did not grow by the chat area\n" << client_->standard_error();
    const int ink_before = lowest_ink(screen(), desk_window_);
    keep_screen("connected.png");

    // The client types a line and Enter: it shows on both sides, below
    // what was there.
    click(client_window_.centre(chat_input_units));
    xdotool(display(), {"type", "--delay", "50", "hello"});
    xdotool(display(), {"key", "shift+Return"});
    xdotool(display(), {"type", "--delay", "50", "world"});
    keep_screen("two_lines_typed.png");
    xdotool(display(), {"key", "Return"});
    EXPECT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) {
        return lowest_ink(shot, desk_window_) > ink_before + 5 && lowest_ink(shot, client_window_) > ink_before + 5;
    })) << "the typed line did not show on both sides";
    keep_screen("chat.png");

    // "Copy" from the desk's chat menu (its second item), with the keys of
    // the desk's window.
    ASSERT_TRUE(focus_window("QOR Glint Desk"));
    click(desk_window_.centre(chat_view_units), "3");
    xdotool(display(), {"key", "Down"});
    xdotool(display(), {"key", "Down"});
    keep_screen("chat_menu.png");
    xdotool(display(), {"key", "Return"});
    std::string copied;
    EXPECT_TRUE(wait_until([&] {
        try {
            copied = display_test::clipboard_text(display());
        } catch (const std::runtime_error&) {
            return false;  // nothing on the clipboard yet
        }
        return copied.find("Client : hello\nworld") != std::string::npos;
    }, std::chrono::seconds(60))) << "the clipboard holds \"" << copied << "\"";

    // The iconize button makes the client's window small, and again normal.
    const wsl::bitmap normal = screen();
    const int normal_right = right_edge(normal, client_window_);
    click(iconize_button(normal, client_window_));
    EXPECT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) {
        return nothing_at_chat(shot, client_window_) && right_edge(shot, client_window_) < normal_right - 50;
    })) << "the client's window was not iconized";
    keep_screen("iconized.png");
    xdotool(display(), {"mousemove", "10", "1000"});  // the tooltip goes
    click(iconize_button(screen(), client_window_));
    const auto back_to_normal = [&](const wsl::bitmap& shot) {
        return chat_shows(shot, client_window_) && right_edge(shot, client_window_) == normal_right;
    };
    EXPECT_TRUE(wait_for_screen(back_to_normal)) << "the client's window did not come back from the iconized form";

    // Iconized again, a line from the desk brings the client's window back.
    click(iconize_button(screen(), client_window_));
    EXPECT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) { return nothing_at_chat(shot, client_window_); }))
        << "the client's window was not iconized a second time";
    ASSERT_TRUE(focus_window("QOR Glint Desk"));
    click(desk_window_.centre(chat_input_units));
    xdotool(display(), {"type", "--delay", "50", "back"});
    xdotool(display(), {"key", "Return"});
    EXPECT_TRUE(wait_for_screen(back_to_normal)) << "a chat line did not bring the client's window back";

    // Escape in the client's window during the session asks first; "No"
    // keeps the session: the desk's next line still reaches the client.
    ASSERT_TRUE(focus_window("QOR Glint Client"));
    click(client_window_.centre(chat_input_units));
    xdotool(display(), {"key", "Escape"});
    EXPECT_TRUE(focus_window("^Question$")) << "Escape asked nothing\n" << client_->standard_error();
    keep_screen("escape_question.png");
    xdotool(display(), {"key", "Tab"});  // from "Yes" to "No"
    xdotool(display(), {"key", "Return"});
    const int ink_before_reply = lowest_ink(screen(), client_window_);
    ASSERT_TRUE(focus_window("QOR Glint Desk"));
    click(desk_window_.centre(chat_input_units));
    xdotool(display(), {"type", "--delay", "50", "still here"});
    xdotool(display(), {"key", "Return"});
    EXPECT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) {
        return lowest_ink(shot, client_window_) > ink_before_reply + 5;
    })) << "the session did not go on after Escape and No";

    // The desk's end button ends the session, and both programs with it.
    click(desk_window_.centre(end_button_units));
    EXPECT_EQ(desk_->wait_exit(std::chrono::seconds(60)), 0) << desk_->standard_error();
    EXPECT_EQ(client_->wait_exit(std::chrono::seconds(60)), 0) << client_->standard_error();
}

}  // namespace
