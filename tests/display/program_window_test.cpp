// The real program on a real X server: `qordesk` started with DISPLAY set
// opens its skinned main window with the computed size, shaped corners, a
// close button that lights up with its tooltip, a caption that drags the
// window, and a close button that ends the program cleanly.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "main_window_geometry.h"
#include "pixel_checks.h"
#include "platform/wsl/font.h"
#include "tests/app/program_process.h"
#include "x_tools.h"

// Last: Xlib defines names (Status, None, Bool) that other headers use.
#include <X11/Xlib.h>
#include "xvfb_server.h"

namespace {

using display_test::near_share;
using display_test::screenshot;
using display_test::wait_for_screenshot;
using display_test::xdotool;
using wsl::rect;

constexpr std::uint32_t desk_frame = 0x1F6F6F;  // the desk's frame state
constexpr std::uint32_t title_hot = 0xE08030;
constexpr std::uint32_t tooltip = 0xFFFFE1;
constexpr int screen_width = display_test::test_screen_width, screen_height = display_test::test_screen_height;

wsl::size expected_window_size() {
    const wsl::rect window = display_test::centred_main_window();
    return {window.width(), window.height()};
}

bool lit(const wsl::bitmap& shot, int x, int y) { return shot.colour_at(x, y) != 0; }

class program_window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_test::xvfb_server::available()) GTEST_SKIP() << "Xvfb is not installed";
        server_ = std::make_unique<display_test::xvfb_server>();
        char name[] = "/tmp/qor-program-window-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder_ = name;
        program_ = std::make_unique<qor_test::program_process>(qor_test::desk_binary(),
                                                               std::vector<std::string>{},
                                                               folder_, server_->display());
    }

    void TearDown() override {
        program_.reset();  // stops it when it still runs
        server_.reset();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    wsl::bitmap screen() const {
        return screenshot(server_->display(), {0, 0, screen_width, screen_height});
    }

    // The window's rectangle on the screen as its lit pixels show it: the
    // row and the column of `around` scanned from the screen's edges inwards
    // for the first pixel that is not the black root window (from inside,
    // dark text of the window would end the scan early).
    rect window_on_screen(const wsl::bitmap& shot, wsl::point around) const {
        rect r{0, 0, screen_width, screen_height};
        while (r.left < around.x && !lit(shot, r.left, around.y)) ++r.left;
        while (r.right > around.x && !lit(shot, r.right - 1, around.y)) --r.right;
        while (r.top < around.y && !lit(shot, around.x, r.top)) ++r.top;
        while (r.bottom > around.y && !lit(shot, around.x, r.bottom - 1)) --r.bottom;
        return r;
    }

    // Waits (up to 20 s) until `check` holds for a screenshot.
    bool wait_for_screen(const std::function<bool(const wsl::bitmap&)>& check) const {
        return wait_for_screenshot(server_->display(), {0, 0, screen_width, screen_height}, check,
                                   std::chrono::seconds(20));
    }

    // Saves the screen in the test's working folder, to see what it saw.
    void keep_screen(const std::string& file) const {
        std::string error;
        screen().save_png(file, error);
    }

    void move(wsl::point p) const {
        xdotool(server_->display(), {"mousemove", std::to_string(p.x), std::to_string(p.y)});
    }

    std::unique_ptr<display_test::xvfb_server> server_;
    std::string folder_;
    std::unique_ptr<qor_test::program_process> program_;
};

TEST_F(program_window, SkinnedMainWindowLightsDragsAndCloses) {
    const wsl::size size = expected_window_size();
    const wsl::point centre{screen_width / 2, screen_height / 2};
    const rect expected = wsl::rect_of_size((screen_width - size.cx) / 2,
                                            (screen_height - size.cy) / 2, size.cx, size.cy);
    ASSERT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) {
        return near_share(shot, wsl::rect_of_size(expected.left + 2, centre.y, 3, 3), desk_frame, 48) > 0.8;
    })) << "no skinned window at the centre\n" << program_->standard_error();

    // The computed size, at the centre of the work area.
    wsl::bitmap shot = screen();
    EXPECT_EQ(window_on_screen(shot, centre), expected);
    // The rounded corners are cut out: the root window shows there.
    EXPECT_FALSE(lit(shot, expected.left, expected.top));
    EXPECT_FALSE(lit(shot, expected.right - 1, expected.bottom - 1));
    EXPECT_TRUE(lit(shot, expected.left + 20, expected.top));

    // Hovering the close button lights it and shows the tooltip below the point.
    const wsl::point close{expected.right - 30 + 11, expected.top + 3 + 11};
    move({close.x - 3, close.y - 3});
    move(close);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const rect close_patch = wsl::rect_of_size(expected.right - 30 + 3, expected.top + 13, 3, 3);
    EXPECT_TRUE(wait_for_screen([&](const wsl::bitmap& s) {
        return near_share(s, close_patch, title_hot) == 1.0;
    })) << "the close button did not light up";
    EXPECT_TRUE(wait_for_screen([&](const wsl::bitmap& s) {
        return near_share(s, wsl::rect_of_size(close.x + 2, close.y + 23 + 2, 3, 2), tooltip, 8) == 1.0;
    })) << "no pale tooltip below the point";

    // Dragging the caption by (50, 30) moves the window by as much.
    const wsl::point grip{expected.left + 80, expected.top + 14};
    xdotool(server_->display(),
            {"mousemove", std::to_string(grip.x), std::to_string(grip.y), "mousedown", "1",
             "mousemove", std::to_string(grip.x + 25), std::to_string(grip.y + 15),
             "mousemove", std::to_string(grip.x + 50), std::to_string(grip.y + 30), "mouseup", "1"});
    const wsl::point moved_centre{centre.x + 50, centre.y + 30};
    rect moved;
    EXPECT_TRUE(wait_for_screen([&](const wsl::bitmap& s) {
        moved = window_on_screen(s, moved_centre);
        return std::abs(moved.left - (expected.left + 50)) <= 1 &&
               std::abs(moved.top - (expected.top + 30)) <= 1;
    })) << "the window is at " << moved.left << "," << moved.top;
    EXPECT_EQ(moved.width(), expected.width());
    EXPECT_EQ(moved.height(), expected.height());

    // The close button ends the program cleanly (within 2 s on an idle
    // machine; the bound below leaves room for a loaded test machine).
    const wsl::point new_close{moved.right - 30 + 11, moved.top + 3 + 11};
    move({new_close.x - 3, new_close.y - 3});
    move(new_close);
    const bool lit_again = wait_for_screen([&](const wsl::bitmap& s) {
        return near_share(s, wsl::rect_of_size(moved.right - 30 + 3, moved.top + 13, 3, 3), title_hot) == 1.0;
    });
    if (!lit_again) keep_screen("program_window_failure.png");
    ASSERT_TRUE(lit_again) << "the moved window's close button did not light up; the screen is in "
                              "program_window_failure.png";
    xdotool(server_->display(), {"click", "1"});
    const int status = program_->wait_exit(std::chrono::seconds(10));
    ASSERT_NE(status, -1) << "still running 10 s after the close button\n" << program_->standard_error();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << program_->standard_error();
}

TEST_F(program_window, AnXErrorIsLoggedAndTheProgramGoesOn) {
    ASSERT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) {
        return lit(shot, screen_width / 2, screen_height / 2);
    })) << "no window\n" << program_->standard_error();
    // Another client destroys the program's windows under it: its next
    // requests about them fail with BadWindow or BadDrawable.
    Display* display = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(display, nullptr);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) XDestroyWindow(display, children[i]);
    if (children) XFree(children);
    XCloseDisplay(display);
    // Xlib's own handler would end the program here; ours logs and goes on.
    EXPECT_TRUE(program_->wait_for_text("logfile.log", "X error ignored: ")) << program_->standard_error();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int status = program_->stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << "\n" << program_->standard_error();
}

}  // namespace
