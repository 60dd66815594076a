// Menus of the real program on a real X server: a press on the main
// window's caption icon opens its system menu, whose "Language" sub-menu
// switches the desk to German with the keys (the window's texts change on
// the screen and in the log); a right click on the settings button opens
// the application menu, whose "Language" switches back to English (the
// window looks as at the start); Alt+Space then opens the system menu,
// whose "Close" ends the program cleanly. The screens with the open menus are kept in the test's
// folder.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "main_window_geometry.h"
#include "pixel_checks.h"
#include "platform/wsl/font.h"
#include "tests/app/program_process.h"
#include "x_tools.h"
#include "xvfb_server.h"

namespace {

using display_test::near_share;
using display_test::screenshot;
using display_test::wait_for_screenshot;
using display_test::xdotool;
using wsl::rect;

constexpr std::uint32_t desk_frame = 0x1F6F6F;  // the desk's frame state
constexpr std::uint32_t menu_face = 0xF7F7F7;   // the popup menu's background
constexpr int screen_width = display_test::test_screen_width, screen_height = display_test::test_screen_height;
constexpr int border = display_test::main_border, caption = display_test::main_caption;

// The main window at the centre of the screen, in its form without a session.
rect main_window() { return display_test::centred_main_window(); }

class menu_window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display_test::xvfb_server::available()) GTEST_SKIP() << "Xvfb is not installed";
        server_ = std::make_unique<display_test::xvfb_server>();
        char name[] = "/tmp/qor-menu-window-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder_ = name;
        std::ofstream(folder_ / "QORConfiguration.ini")
            << "[QORLanguage]\nlanguage0=English\nlanguage1=-\nlanguage2=Deutsch\n"
               "[QORDeskGlim]\nDefaultLanguage=0\n";
        program_ = std::make_unique<qor_test::program_process>(
            qor_test::desk_binary(), std::vector<std::string>{"-debug"}, folder_.string(), server_->display());
        ASSERT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) {
            return near_share(shot, wsl::rect_of_size(window_.left + 2, window_.top + 100, 3, 3), desk_frame, 48) > 0.8;
        })) << "no skinned window at the centre\n" << program_->standard_error();
    }

    void TearDown() override {
        program_.reset();  // stops it when it still runs
        server_.reset();
        if (!folder_.empty() && !HasFailure()) std::filesystem::remove_all(folder_);
    }

    wsl::bitmap screen() const { return screenshot(server_->display(), {0, 0, screen_width, screen_height}); }

    bool wait_for_screen(const std::function<bool(const wsl::bitmap&)>& check) const {
        return wait_for_screenshot(server_->display(), {0, 0, screen_width, screen_height}, check,
                                   std::chrono::seconds(30));
    }

    // Saved in the test's folder (kept when the test fails), and in
    // $QOR_TEST_SCREENS when that names a folder.
    void keep_screen(const std::string& file) const {
        std::string error;
        const wsl::bitmap shot = screen();
        shot.save_png((folder_ / file).string(), error);
        if (const char* extra = std::getenv("QOR_TEST_SCREENS")) shot.save_png(std::string(extra) + "/" + file, error);
    }

    void key(const std::string& name) const { xdotool(server_->display(), {"key", name}); }

    // True when a menu shows below right of `corner` (within 30 s).
    bool menu_shows_at(wsl::point corner) const {
        return wait_for_screen([&](const wsl::bitmap& shot) {
            return near_share(shot, wsl::rect_of_size(corner.x + 40, corner.y + 6, 20, 3), menu_face, 4) == 1.0;
        });
    }

    // A press on the caption's icon; true when the menu shows below right of it.
    bool open_system_menu() const {
        const wsl::point icon{window_.left + border + 8, window_.top + 12};
        xdotool(server_->display(), {"mousemove", std::to_string(icon.x), std::to_string(icon.y)});
        xdotool(server_->display(), {"click", "1"});
        return menu_shows_at(icon);
    }

    // The pixels of `area` that differ between two screens.
    static int changed_pixels(const wsl::bitmap& before, const wsl::bitmap& after, const rect& area) {
        int changed = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (before.colour_at(x, y) != after.colour_at(x, y)) ++changed;
        return changed;
    }

    std::unique_ptr<display_test::xvfb_server> server_;
    std::filesystem::path folder_;
    std::unique_ptr<qor_test::program_process> program_;
    const rect window_ = main_window();
};

TEST_F(menu_window, TheMenusSwitchTheLanguageBothWaysAndClose) {
    const wsl::bitmap english = screen();
    ASSERT_TRUE(open_system_menu()) << "no menu after a press on the icon\n" << program_->standard_error();
    keep_screen("system_menu.png");
    // Up from no entry is the last one ("Settings"), then "Language";
    // right opens it on its first entry, down skips the separator.
    key("Up");
    key("Up");
    key("Right");
    key("Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keep_screen("language_menu.png");
    key("Return");
    ASSERT_TRUE(program_->wait_for_log("Changing language to Deutsch", std::chrono::seconds(30)))
        << program_->standard_error();
    ASSERT_TRUE(program_->wait_for_log("updating visual look", std::chrono::seconds(30)));
    // The menu is gone and the caption text and the window's texts changed.
    const rect caption_band{window_.left + 2 * border + 16, window_.top, window_.right - 69, window_.top + border + caption};
    const rect client_area{window_.left + border, window_.top + border + caption, window_.right - border, window_.bottom - border};
    int caption_changed = 0, client_changed = 0;
    EXPECT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) {
        caption_changed = changed_pixels(english, shot, caption_band);
        client_changed = changed_pixels(english, shot, client_area);
        return caption_changed > 20 && client_changed > 100;
    })) << "caption pixels changed: " << caption_changed << ", client pixels changed: " << client_changed;
    keep_screen("german.png");

    // A right click on the settings button opens the application menu:
    // "Log", then "Language", whose first entry switches back to English,
    // and the window looks as it did at the start.
    const rect settings = wsl::dialog_units_to_pixels({113, 117, 134, 136});
    const wsl::point settings_centre{window_.left + border + (settings.left + settings.right) / 2,
                                     window_.top + border + caption + (settings.top + settings.bottom) / 2};
    xdotool(server_->display(), {"mousemove", std::to_string(settings_centre.x), std::to_string(settings_centre.y)});
    xdotool(server_->display(), {"click", "3"});
    ASSERT_TRUE(menu_shows_at(settings_centre)) << "no application menu after a right click on the settings button";
    key("Down");
    key("Down");
    key("Right");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keep_screen("application_menu.png");
    key("Return");
    ASSERT_TRUE(program_->wait_for_log("Changing language to English", std::chrono::seconds(30)))
        << program_->standard_error();
    // The pointer rests on an empty part of the window, off the buttons.
    xdotool(server_->display(), {"mousemove", std::to_string(window_.left + 60), std::to_string(window_.top + 60)});
    EXPECT_TRUE(wait_for_screen([&](const wsl::bitmap& shot) {
        caption_changed = changed_pixels(english, shot, caption_band);
        client_changed = changed_pixels(english, shot, client_area);
        return caption_changed == 0 && client_changed == 0;
    })) << "back in English, caption pixels changed: " << caption_changed
        << ", client pixels changed: " << client_changed;

    // After the menus the keyboard still reaches the window: Alt+Space
    // opens the system menu below the icon (the pointer stays on the window:
    // without a window manager the keys go to the window under it). "Close"
    // is the third entry from the end: up, up, up skips the separators.
    key("alt+space");
    const bool shown = menu_shows_at({window_.left + border, window_.top + border + caption});
    keep_screen("system_menu_keys.png");
    ASSERT_TRUE(shown) << "no system menu after Alt+Space";
    key("Up");
    key("Up");
    key("Up");
    key("Return");
    const int status = program_->wait_exit(std::chrono::seconds(30));
    ASSERT_NE(status, -1) << "still running after Close\n" << program_->standard_error();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << program_->standard_error();
}

}  // namespace
