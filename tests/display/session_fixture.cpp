/*
 * Builds the session fixture: a private Xvfb, a scratch folder holding "desk" and "client"
 * subfolders, and a relay process started with the subclass's relay_settings(). Its helpers take
 * screenshots, save them, focus windows and click, all through the fixture's display.
 */
#include "session_fixture.h"

#include <cstdlib>
#include <stdexcept>

#include "main_window_geometry.h"
#include "x_tools.h"

namespace display_test {

void session_fixture::SetUp() {
    // Skipping returns before any member is set, so TearDown sees an empty folder_ and removes
    // nothing.
    if (!xvfb_server::available()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<xvfb_server>();
    char name[] = "/tmp/qor-session-window-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
    std::filesystem::create_directories(folder_ / "desk");
    std::filesystem::create_directories(folder_ / "client");
    relay_ = std::make_unique<relay_test::relay_process>(relay_settings());
}

void session_fixture::TearDown() {
    // The programs go first, while the relay and X server they talk to still run.
    client_.reset();
    desk_.reset();
    relay_.reset();
    server_.reset();
    // The folder is kept when the test failed, so its screens and logs stay.
    if (!folder_.empty() && !HasFailure()) std::filesystem::remove_all(folder_);
}

std::string session_fixture::relay_address() const { return "127.0.0.1:" + std::to_string(relay_->port()); }

wsl::bitmap session_fixture::screen() const {
    return screenshot(display(), {0, 0, test_screen_width, test_screen_height});
}

void session_fixture::keep_screen(const std::string& file) const {
    keep_shot(screen(), folder_ / file);
}

bool session_fixture::focus_window(const std::string& title) const {
    return wait_until([&] {
        try {
            // This catch treats a thrown runtime_error as a window not there yet, so wait_until
            // tries again.
            xdotool(display(), {"search", "--onlyvisible", "--name", title, "windowfocus"});
            return true;
        } catch (const std::runtime_error&) {
            return false;  // no such window yet
        }
    }, std::chrono::seconds(60));
}

void session_fixture::click(wsl::point at, const char* button) const {
    xdotool(display(), {"mousemove", std::to_string(at.x), std::to_string(at.y)});
    xdotool(display(), {"click", button});
}

}  // namespace display_test
