// The main window's controls on a headless window: which show in which
// state, the texts of the views and the caption, switching the language
// while running (every visible text changes), and the logo.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/main_window_controls.h"
#include "app/main_window_logo.h"
#include "app/main_window_skin.h"
#include "app/main_window_texts.h"
#include "platform/wsl/wsl.h"
#include "ui/language.h"
#include "ui/widgets/static_control.h"

namespace {

using namespace qor;

class MainWindowControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite loads English and Deutsch once; each test switches between them. Any other
        // language name is unknown to the program texts.
        ui::program_language_texts().load_language_files(QOR_DATA_DIR, {"English", "Deutsch"}, true);
    }

    // Each test starts in English, whatever language a previous test left behind.
    void SetUp() override {
        ui::program_language_texts().set_current_language("English");
        wsl::register_class(class_name_, wsl::def_window_proc);
        wsl::create_struct spec;
        spec.class_name = class_name_;
        spec.style = main_window_style();
        window_ = wsl::create_window(spec);
        // An ASSERT in SetUp ends the test, so no test runs against window 0.
        ASSERT_NE(window_, 0u);
        std::string error;
        // On failure, create_main_controls writes the reason into error, and the assertion prints
        // it.
        ASSERT_TRUE(create_main_controls(window_, error)) << error;
        // The data folder is passed with a trailing slash. The lambda throws away every line the
        // skinning logs.
        skin_main_window(window_, true, std::string(QOR_DATA_DIR) + "/", [](const std::string&) {});
        wsl::show_window(window_, wsl::SW_SHOW);
    }

    void TearDown() override {
        // The skin is ended while the window still exists, before the window and its class go
        // away.
        end_main_window_skin();
        wsl::destroy_window(window_);
        wsl::unregister_class(class_name_);
        // Restoring English here as well as in SetUp means a failed switch test cannot leave later
        // suites in German.
        ui::program_language_texts().set_current_language("English");
    }

    // The texts of the window and of its visible controls that have one.
    std::map<int, std::string> visible_texts() const {
        // Key 0 holds the caption. Every control id tested here is 1004 or above, so the caption
        // never collides with a control.
        std::map<int, std::string> texts{{0, wsl::get_window_text(window_)}};
        for (const main_control_spec& spec : main_window_controls()) {
            const wsl::hwnd control = wsl::get_dlg_item(window_, spec.id);
            const std::string text = wsl::get_window_text(control);
            // Only controls that are visible and have a non-empty text count, so the map's size is
            // the number of texts a user actually sees.
            if (wsl::is_window_visible(control) && !text.empty()) texts[spec.id] = text;
        }
        return texts;
    }

    const std::string class_name_ = "main_window_controls_test";
    wsl::hwnd window_ = 0;
};

TEST_F(MainWindowControls, NineteenControlsShowByTheSessionState) {
    EXPECT_EQ(main_window_controls().size(), 19u);
    // The ids are collected in the table's order, so the expected vectors below must follow that
    // order.
    const auto shown = [&](bool connected) {
        show_main_controls(window_, connected);
        std::vector<int> ids;
        for (const main_control_spec& spec : main_window_controls())
            if (wsl::is_window_visible(wsl::get_dlg_item(window_, spec.id))) ids.push_back(spec.id);
        return ids;
    };
    // 1008, 1012 and 1068 show in both states. Every other control belongs to only one state.
    EXPECT_EQ(shown(false), (std::vector<int>{1004, 1005, 1007, 1008, 1012, 1019, 1059, 1068}));
    EXPECT_EQ(shown(true),
              (std::vector<int>{1006, 1008, 1012, 1016, 1017, 1018, 1020, 1021, 1061, 1068}));
    // The code field sits where the form puts it.
    wsl::rect field;
    // The window rectangle is in screen coordinates. The client origin is subtracted so it can be
    // compared with the form's dialog-unit rectangle converted to pixels.
    wsl::get_window_rect(wsl::get_dlg_item(window_, main_control::code_field), field);
    wsl::point origin{0, 0};
    wsl::client_to_screen(window_, origin);
    const wsl::rect expected = wsl::dialog_units_to_pixels({60, 92, 109, 106});
    EXPECT_EQ(field.offset(-origin.x, -origin.y), expected);
}

TEST_F(MainWindowControls, SwitchingTheLanguageChangesEveryVisibleText) {
    show_main_controls(window_, false);
    apply_caption(window_, true);
    apply_view(window_, "cli_dis");
    const std::map<int, std::string> english = visible_texts();
    EXPECT_EQ(english.at(main_control::action), "Connect");
    EXPECT_EQ(english.at(0), "QOR Glint Client");
    // In the disconnected state with the cli_dis view, exactly four texts are visible.
    EXPECT_EQ(english.size(), 4u) << "caption, action, description and code label";

    std::vector<std::string> lines;
    language_switch_effects effects;
    effects.log = [&](const std::string& line) { lines.push_back(line); };
    // refresh re-applies the caption and view, so the new language reaches the texts
    // switch_language itself does not set.
    effects.refresh = [&] {
        apply_caption(window_, true);
        apply_view(window_, "cli_dis");
    };
    // Klingon was never loaded, so it is dropped from the menu. The "-" separator stays and keeps
    // its position.
    const std::vector<std::string> entries = language_menu_entries({"English", "-", "Deutsch", "Klingon"});
    EXPECT_EQ(entries, (std::vector<std::string>{"English", "-", "Deutsch"}));
    // Index 1 is the separator and index 3 is past the end of the three entries. Both are refused,
    // each logs one line, and the visible texts stay as they were.
    EXPECT_FALSE(switch_language(window_, entries, 1, effects));
    EXPECT_FALSE(switch_language(window_, entries, 3, effects));
    EXPECT_EQ(lines, (std::vector<std::string>{"invalid lang change ID", "invalid lang change ID"}));
    EXPECT_EQ(visible_texts(), english);

    lines.clear();
    // Index 2 is Deutsch. The log shows the switch, then the refresh, then the end.
    ASSERT_TRUE(switch_language(window_, entries, 2, effects));
    EXPECT_EQ(lines, (std::vector<std::string>{"Changing language to Deutsch", "updating visual look", "done"}));
    const std::map<int, std::string> german = visible_texts();
    ASSERT_EQ(german.size(), english.size());
    // Every visible text must change. A control still showing its English text would fail here
    // with its id.
    for (const auto& [id, text] : english) EXPECT_NE(german.at(id), text) << "control " << id;
    EXPECT_EQ(german.at(main_control::action), "Verbinden");
}

TEST_F(MainWindowControls, TheLogoIsScaledIntoItsBoxAndCentredInItsArea) {
    std::vector<std::string> lines;
    const auto log = [&](const std::string& line) { lines.push_back(line); };
    const wsl::hwnd logo = wsl::get_dlg_item(window_, main_control::logo);
    ASSERT_TRUE(load_logo(window_, "logo.bmp", std::string(QOR_DATA_DIR) + "/", log));
    // The logo keeps its aspect ratio. One side fills the 53×49 dialog-unit box and the other fits
    // inside it.
    const wsl::size size = ui::static_image_size(logo);
    const wsl::rect box = wsl::dialog_units_to_pixels({0, 0, 53, 49});
    EXPECT_TRUE((size.cx == box.width() && size.cy <= box.height()) ||
                (size.cy == box.height() && size.cx <= box.width()))
        << size.cx << "x" << size.cy << " in " << box.width() << "x" << box.height();
    wsl::rect placed;
    wsl::get_window_rect(logo, placed);
    wsl::point origin{0, 0};
    wsl::client_to_screen(window_, origin);
    const wsl::rect area = wsl::dialog_units_to_pixels({103, 1, 170, 58});
    // The logo is centred with integer halving. For example, an area 100 pixels wide and a logo 61
    // wide give an offset of 19.
    EXPECT_EQ(placed.left - origin.x, area.left + (area.width() - size.cx) / 2);
    EXPECT_EQ(placed.top - origin.y, area.top + (area.height() - size.cy) / 2);
    EXPECT_EQ(lines.front(), "loading logo logo.bmp");

    // What fails leaves the logo as it was.
    const std::filesystem::path broken = std::filesystem::temp_directory_path() / "qor_broken_logo.bmp";
    // The file starts with "BM" but holds no picture, so reading it has to fail after the header
    // check.
    std::ofstream(broken) << "BM not a picture";
    const struct {
        std::string value;
        const char* logged;
    } failures[] = {
        {broken.string(), "failed to load logo"},
        {"/nonexistent/qor_logo.bmp", "failed to load logo"},
        {"https://logo.example/logo.bmp", "is a web address: it is downloaded first"},
    };
    for (const auto& f : failures) {
        lines.clear();
        // Each failure returns false and logs at least two lines, the second of which holds the
        // reason. The logo keeps the size it had after the successful load.
        EXPECT_FALSE(load_logo(window_, f.value, std::string(QOR_DATA_DIR) + "/", log)) << f.value;
        ASSERT_GE(lines.size(), 2u) << f.value;
        EXPECT_NE(lines[1].find(f.logged), std::string::npos) << lines[1];
        EXPECT_EQ(ui::static_image_size(logo), size);
    }
    std::filesystem::remove(broken);
}

}  // namespace
