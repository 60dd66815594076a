// The client's settings dialog and touch pad on a real X server with the
// real program, driven with xdotool and judged by colour classes and boxes
// of text ink: the touch pad's keys 4, 2 and 0 type "420" into the code
// field; choosing another language in the settings dialog and OK changes
// the main window's texts; in a session with plugins, the about text of the
// settings dialog lists them. Screens are saved in the test's folder (and in
// $QOR_TEST_SCREENS) for a person to look at.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/settings_dialog.h"
#include "app/settings_pages_general.h"
#include "app/touch_pad.h"
#include "main_window_geometry.h"
#include "pixel_checks.h"
#include "platform/wsl/font.h"
#include "session_fixture.h"
#include "tests/app/program_process.h"
#include "ui/widgets/tree_view.h"
#include "x_tools.h"

namespace {

using display_test::ink_boxes;
using display_test::near_share;
using display_test::screenshot;
using display_test::wait_for_screenshot;
using display_test::xdotool;
using wsl::rect;
using namespace qor;

constexpr int screen_width = display_test::test_screen_width, screen_height = display_test::test_screen_height;
constexpr int border = display_test::main_border, caption = display_test::main_caption;
constexpr std::uint32_t code_field_white = 0xFFFFFF;
const rect code_field_units{60, 92, 109, 106};
const rect action_button_units{5, 117, 100, 136};
const rect settings_button_units{113, 117, 134, 136};
constexpr auto patience = std::chrono::seconds(60);

// 0x00BBGGRR as 0xRRGGBB.
std::uint32_t rrggbb_of(wsl::colour c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

bool is_colour(const wsl::bitmap& shot, int x, int y, std::uint32_t rrggbb) {
    return rrggbb_of(shot.colour_at(x, y)) == rrggbb;
}

// The first pixel of `rrggbb` in `area`, row by row.
std::optional<wsl::point> first_of_colour(const wsl::bitmap& shot, const rect& area, std::uint32_t rrggbb) {
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (is_colour(shot, x, y, rrggbb)) return wsl::point{x, y};
    return std::nullopt;
}

// The width of the text ink in `area` against the colour at its left edge.
int ink_width(const wsl::bitmap& shot, const rect& area) {
    const wsl::colour background = shot.colour_at(area.left, (area.top + area.bottom) / 2);
    const auto boxes = ink_boxes(shot, area, background, 8);
    if (boxes.empty()) return 0;
    return boxes.back().right - boxes.front().left;
}

// The rows of `area` that hold dark text ink, counted as bands of
// consecutive rows.
int text_lines(const wsl::bitmap& shot, const rect& area) {
    int lines = 0;
    bool in_line = false;
    for (int y = area.top; y < area.bottom; ++y) {
        bool ink = false;
        for (int x = area.left; x < area.right && !ink; ++x) {
            const wsl::colour c = shot.colour_at(x, y);
            ink = (c & 0xFF) < 128 && (c >> 8 & 0xFF) < 128 && (c >> 16 & 0xFF) < 128;
        }
        if (ink && !in_line) ++lines;
        in_line = ink;
    }
    return lines;
}

// The first selected tree row on the screen: the settings dialog's tree,
// whose first row is selected when it opens.
std::optional<wsl::point> settings_tree_row(const wsl::bitmap& shot) {
    return first_of_colour(shot, shot.bounds(), ui::tree_view_selection_colour);
}

enum class touch_pad_from;

class settings_window : public display_test::session_fixture {
protected:
    // Shows the touch pad `how`, and types 4, 2, 0 on it.
    void type_on_touch_pad(touch_pad_from how);

    // The client in the test's folder with `configuration` as its
    // QORConfiguration.ini; returns once its code field shows.
    void start_client(const std::vector<std::string>& arguments, const std::string& configuration) {
        std::ofstream(folder_ / "client" / "QORConfiguration.ini") << configuration;
        client_ = std::make_unique<qor_test::program_process>(qor_test::client_binary(), arguments,
                                                              (folder_ / "client").string(), display());
        const wsl::point field = control_centre(code_field_units);
        ASSERT_TRUE(wait_for_screenshot(display(), wsl::rect_of_size(field.x - 2, field.y - 2, 4, 4),
                                        [](const wsl::bitmap& shot) {
                                            return near_share(shot, shot.bounds(), code_field_white, 8) == 1.0;
                                        }, patience))
            << "no code field on the screen\n" << client_->standard_error();
    }

    // The main window is centred on the screen; its client area starts
    // inside the border and the caption band.
    rect main_window() const { return display_test::centred_main_window(); }

    rect control(const rect& units) const {
        const rect window = main_window();
        const rect at = wsl::dialog_units_to_pixels(units);
        return {window.left + border + at.left, window.top + border + caption + at.top,
                window.left + border + at.right, window.top + border + caption + at.bottom};
    }

    wsl::point control_centre(const rect& units) const {
        const rect at = control(units);
        return {(at.left + at.right) / 2, (at.top + at.bottom) / 2};
    }

};

// How the person asks for the touch pad.
enum class touch_pad_from { command_line, application_menu };

TEST_F(settings_window, TouchPadKeysFourTwoZeroTypeFourHundredTwentyIntoTheCodeField) {
    type_on_touch_pad(touch_pad_from::command_line);
}

TEST_F(settings_window, ShowTouchPadInTheApplicationMenuShowsTheTouchPad) {
    type_on_touch_pad(touch_pad_from::application_menu);
}

void settings_window::type_on_touch_pad(touch_pad_from how) {
    if (how == touch_pad_from::command_line) {
        start_client({"--touch-pad", "-debug"}, "");
    } else {
        start_client({"-debug"}, "");
        // A right click on the settings button opens the application menu;
        // "Show Touch Pad" is the entry before the last one, "Settings".
        const wsl::point settings = control_centre(settings_button_units);
        xdotool(display(), {"mousemove", std::to_string(settings.x), std::to_string(settings.y)});
        xdotool(display(), {"click", "3"});
        xdotool(display(), {"key", "Up"});
        xdotool(display(), {"key", "Up"});
        xdotool(display(), {"key", "Return"});
    }
    // The touch pad shows beside the main window. Its keys are the skin's
    // buttons, with the face of the main window's action button: the first
    // pixel of that face right of the window lies on the top edge of "1".
    const rect action = control(action_button_units);
    const std::uint32_t face_rrggbb = rrggbb_of(screen().colour_at(action.left + 4, (action.top + action.bottom) / 2));
    const rect beside{main_window().right, main_window().top, screen_width, main_window().bottom};
    std::optional<wsl::point> first_key;
    ASSERT_TRUE(wait_for_screenshot(display(), {0, 0, screen_width, screen_height}, [&](const wsl::bitmap& shot) {
        first_key = first_of_colour(shot, beside, face_rrggbb);
        return first_key.has_value();
    }, patience)) << "no touch pad beside the main window\n" << client_->standard_error();
    const std::string shown_by = how == touch_pad_from::command_line ? "option" : "menu";
    keep_screen("touch_pad_" + shown_by + ".png");
    const rect field = control(code_field_units);
    EXPECT_EQ(ink_width(screen(), field), 0) << "the code field is not empty at the start";

    const int step = touch_pad_key_size + touch_pad_key_gap;
    const auto key_centre = [&](int row, int column) {
        return wsl::point{first_key->x + column * step + touch_pad_key_size / 2,
                          first_key->y + row * step + touch_pad_key_size / 2};
    };
    click(key_centre(1, 0));  // 4
    click(key_centre(0, 1));  // 2
    click(key_centre(3, 1));  // 0
    EXPECT_TRUE(client_->wait_for_log("touch pad: the code field holds \"420\"", patience))
        << client_->standard_error();
    // Three digits of ink in the field.
    int width = 0;
    EXPECT_TRUE(wait_for_screenshot(display(), {0, 0, screen_width, screen_height}, [&](const wsl::bitmap& shot) {
        width = ink_width(shot, {field.left + 2, field.top + 2, field.right - 2, field.bottom - 2});
        return width >= 3 * 4;
    }, patience)) << "the code field shows " << width << " pixels of ink";
    keep_screen("touch_pad_420_" + shown_by + ".png");
}

TEST_F(settings_window, TheSettingsDialogChangesTheLanguageOfTheMainWindow) {
    start_client({"-debug"}, "[QORLanguage]\nlanguage0=English\nlanguage1=-\nlanguage2=Deutsch\n");
    const rect action = control(action_button_units);
    const rect action_text{action.left + 6, action.top + 4, action.right - 6, action.bottom - 4};
    const int english_width = ink_width(screen(), action_text);
    ASSERT_GT(english_width, 0) << "no text on the action button";

    click(control_centre(settings_button_units));
    // The dialog shows its tree with the general page selected, and the
    // language box with the current language selected: the first two
    // patches of the selection colour, the box's right of the tree's.
    std::optional<wsl::point> tree_row, language_row;
    ASSERT_TRUE(wait_for_screenshot(display(), {0, 0, screen_width, screen_height}, [&](const wsl::bitmap& shot) {
        tree_row = first_of_colour(shot, {0, 0, screen_width, screen_height}, ui::tree_view_selection_colour);
        if (!tree_row) return false;
        language_row = first_of_colour(shot, {tree_row->x + 140, tree_row->y, screen_width, screen_height},
                                       ui::tree_view_selection_colour);
        return language_row.has_value();
    }, patience)) << "no settings dialog\n" << client_->standard_error();
    keep_screen("settings_dialog.png");

    // "Deutsch" is the row under the current "English"; then OK (Enter).
    click({language_row->x + 20, language_row->y + ui::tree_view_row_height + ui::tree_view_row_height / 2});
    xdotool(display(), {"key", "Return"});
    EXPECT_TRUE(client_->wait_for_log("Changing language to Deutsch", patience)) << client_->standard_error();
    int german_width = 0;
    EXPECT_TRUE(wait_for_screenshot(display(), {0, 0, screen_width, screen_height}, [&](const wsl::bitmap& shot) {
        german_width = ink_width(shot, action_text);
        // "Verbinden" is wider than "Connect", and the dialog has gone.
        return german_width > english_width && !first_of_colour(shot, {0, 0, screen_width, screen_height},
                                                                ui::tree_view_selection_colour);
    }, patience)) << "the action button's text is " << german_width << " pixels wide, was " << english_width;
    keep_screen("settings_german.png");
}

TEST_F(settings_window, TheAboutTextListsTheSessionsPlugins) {
#ifndef QOR_PLUGIN_PACKAGES_TRUSTED
    GTEST_SKIP() << "this build does not trust the test key that signs the example plugins";
#endif
    for (const char* name : {"file_transfer", "system_info"})
        std::filesystem::copy_file(std::filesystem::path(QOR_EXAMPLE_PACKAGES) / (std::string(name) + "_1.0.plugin"),
                                   relay_->package_folder() / (std::string(name) + "_1.0.plugin"));
    const std::string address = relay_address();
    desk_ = std::make_unique<qor_test::program_process>(
        qor_test::desk_binary(), std::vector<std::string>{"--relay", address, "--get-code", "--output-file", "code.txt"},
        (folder_ / "desk").string());
    ASSERT_TRUE(desk_->wait_for_text("code.txt", " ", patience)) << desk_->standard_error();
    std::ifstream code_file(folder_ / "desk" / "code.txt");
    std::string code;
    code_file >> code;
    start_client({"--relay", address, "--connect", code, "-debug"}, "");
    // Both are listed; the client runs the file transfer by itself.
    for (const char* plugin : {"got plugin file_transfer_1.0", "got plugin system_info_1.0",
                               "add_pin plugin name: file_transfer", "add_pin success"})
        ASSERT_TRUE(client_->wait_for_log(plugin, patience)) << client_->standard_error();

    // The window's menu (Alt+Space): its last entry is "Settings".
    // Without a window manager nobody gives the grown window the keyboard.
    ASSERT_TRUE(focus_window("QOR Glint Client"));
    xdotool(display(), {"key", "alt+space"});
    xdotool(display(), {"key", "Up"});
    xdotool(display(), {"key", "Return"});
    std::optional<wsl::point> tree_row;
    ASSERT_TRUE(wait_for_screenshot(display(), {0, 0, screen_width, screen_height}, [&](const wsl::bitmap& shot) {
        tree_row = settings_tree_row(shot);
        return tree_row.has_value();
    }, patience)) << "no settings dialog\n" << client_->standard_error();
    keep_screen("settings_about.png");

    // The first row's selection starts a pixel inside the tree, which lies
    // at (margin, margin) of the dialog's client area; one language.
    const wsl::point page{tree_row->x - 1 + settings_margin + settings_tree_width,
                          tree_row->y - 1};
    const rect about = lay_out_general_page(1).about;
    const rect about_on_screen{page.x + about.left, page.y + about.top, page.x + about.right, page.y + about.bottom};
    // The version, the web site, "Available server plugins:" and a line
    // per plugin.
    EXPECT_GE(text_lines(screen(), about_on_screen), 5) << "see settings_about.png in " << folder_;
    xdotool(display(), {"key", "Escape"});
}

}  // namespace
