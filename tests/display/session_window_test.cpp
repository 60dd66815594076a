// The main window's face on a real X server with the real programs and a
// local relay: a desk (headless) creates a session and writes its code; the
// client's window shows the code field and the Connect button; the code is
// typed into the field with xdotool, Connect is pressed, and the relay logs
// that desk and client joined. The client's window then shows its
// connected view. Screens are saved in the test's folder for a person to
// look at. Enter in the code field presses Connect as well.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "pixel_checks.h"
#include "relay_window_test.h"
#include "platform/wsl/font.h"
#include "tests/app/program_process.h"
#include "tests/relay/relay_process.h"
#include "x_tools.h"
#include "xvfb_server.h"

namespace {

using display_test::near_share;
using display_test::screenshot;
using display_test::xdotool;
using wsl::rect;

constexpr int screen_width = 1280, screen_height = 1024;
constexpr int border = 7, caption = 21;  // the main window's frame
constexpr std::uint32_t code_field_white = 0xFFFFFF;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// How the person confirms the typed code.
enum class confirm_by { connect_button, enter_key };

class session_window : public display_test::relay_window_test {
protected:
    wsl::bitmap screen() const {
        return screenshot(server_->display(), {0, 0, screen_width, screen_height});
    }

    // Saved in the test's folder (kept when the test fails), and in
    // $QOR_TEST_SCREENS when that names a folder.
    void keep_screen(const std::string& file) const {
        std::string error;
        const wsl::bitmap shot = screen();
        shot.save_png((folder_ / file).string(), error);
        if (const char* extra = std::getenv("QOR_TEST_SCREENS")) shot.save_png(std::string(extra) + "/" + file, error);
    }

    // The centre of a control of the main window, in screen pixels: the
    // window is centred on the screen; its client area starts inside the
    // border and the caption band.
    wsl::point control_centre(const rect& units) const {
        const rect client = wsl::dialog_units_to_pixels({0, 0, 176, 239});
        const int window_left = (screen_width - client.width() - 2 * border) / 2;
        const int window_top = (screen_height - client.height() - 2 * border - caption) / 2;
        const rect control = wsl::dialog_units_to_pixels(units);
        return {window_left + border + (control.left + control.right) / 2,
                window_top + border + caption + (control.top + control.bottom) / 2};
    }

    void click(wsl::point at) const {
        xdotool(server_->display(), {"mousemove", std::to_string(at.x), std::to_string(at.y)});
        xdotool(server_->display(), {"click", "1"});
    }

    void run(confirm_by how) {
        desk_ = std::make_unique<qor_test::program_process>(
            qor_test::desk_binary(),
            std::vector<std::string>{"--relay", relay_address(), "--get-code", "--output-file", "code.txt"},
            (folder_ / "desk").string());
        ASSERT_TRUE(wait_until([&] { return !read_file(folder_ / "desk" / "code.txt").empty(); },
                               std::chrono::seconds(60)))
            << "the desk wrote no code\n" << desk_->standard_error();
        const std::string code = read_file(folder_ / "desk" / "code.txt").substr(
            0, read_file(folder_ / "desk" / "code.txt").find(' '));
        ASSERT_FALSE(code.empty());

        client_ = std::make_unique<qor_test::program_process>(
            qor_test::client_binary(), std::vector<std::string>{"--relay", relay_address()},
            (folder_ / "client").string(), server_->display());
        const wsl::point field = control_centre({60, 92, 109, 106});
        const wsl::point connect = control_centre({5, 117, 100, 136});
        // The window is up when its white code field shows where the form puts it.
        ASSERT_TRUE(wait_until([&] {
            return near_share(screen(), wsl::rect_of_size(field.x - 2, field.y - 2, 4, 4), code_field_white, 8) == 1.0;
        }, std::chrono::seconds(60))) << "no code field on the screen\n" << client_->standard_error();

        click(field);
        xdotool(server_->display(), {"type", "--delay", "50", code});
        // The typed digits show as dark ink in the field.
        const rect text_area = wsl::rect_of_size(field.x - 30, field.y - 5, 60, 10);
        EXPECT_TRUE(wait_until([&] { return near_share(screen(), text_area, code_field_white, 8) < 0.9; },
                               std::chrono::seconds(30)))
            << "no text in the code field";
        keep_screen(how == confirm_by::connect_button ? "code_typed.png" : "code_typed_enter.png");
        if (how == confirm_by::connect_button) {
            click(connect);
        } else {
            xdotool(server_->display(), {"key", "Return"});
        }

        EXPECT_TRUE(wait_until([&] { return relay_->logged("desk and client joined"); },
                               std::chrono::seconds(60)))
            << "the relay saw no join\nrelay:\n" << relay_->log_text() << "\nclient:\n"
            << client_->standard_error();
        // Connected: the code field goes (the connected view has none).
        EXPECT_TRUE(wait_until([&] {
            return near_share(screen(), wsl::rect_of_size(field.x - 2, field.y - 2, 4, 4), code_field_white, 8) < 0.5;
        }, std::chrono::seconds(30))) << "the code field still shows after the join";
        keep_screen(how == confirm_by::connect_button ? "connected.png" : "connected_enter.png");
    }

};

TEST_F(session_window, ACodeTypedIntoTheClientsWindowAndConnectStartTheSession) {
    run(confirm_by::connect_button);
}

TEST_F(session_window, EnterInTheCodeFieldPressesConnect) { run(confirm_by::enter_key); }

}  // namespace
