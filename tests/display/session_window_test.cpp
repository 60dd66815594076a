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

#include "main_window_geometry.h"
#include "pixel_checks.h"
#include "session_fixture.h"
#include "platform/wsl/font.h"
#include "tests/app/program_process.h"
#include "tests/relay/relay_process.h"
#include "x_tools.h"
#include "xvfb_server.h"

namespace {

using display_test::wait_until;
using display_test::near_share;
using display_test::screenshot;
using display_test::xdotool;
using wsl::rect;

constexpr int border = display_test::main_border, caption = display_test::main_caption;
constexpr std::uint32_t code_field_white = 0xFFFFFF;

std::string read_file(const std::filesystem::path& path) { return display_test::read_text_file(path.string()); }

using display_test::wait_until;

// How the person confirms the typed code.
enum class confirm_by { connect_button, enter_key };

class session_window : public display_test::session_fixture {
protected:
    // The centre of a control of the main window, in screen pixels: the
    // window is centred on the screen; its client area starts inside the
    // border and the caption band.
    wsl::point control_centre(const rect& units) const {
        const rect window = display_test::centred_main_window();
        const rect control = wsl::dialog_units_to_pixels(units);
        return {window.left + border + (control.left + control.right) / 2,
                window.top + border + caption + (control.top + control.bottom) / 2};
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
