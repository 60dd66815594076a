// The settings dialog in the headless backend, on a GUI thread of its own:
// the general page's choices applied with OK (the commands the main window
// is posted and the stored packet size), the stored packet size it shows,
// plugin libraries asked for pages once each in name order, the order of the
// pages in the tree, and a page destroyed while the dialog is open.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/settings_dialog.h"
#include "tests/ui/dialogs/dialog_script.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/widgets/tree_view.h"

namespace {

using dialog_test::script;
using dialog_test::scripted;
using namespace qor;

constexpr int english_id = 230, german_id = 232;  // a separator lies between them

ui::menu two_languages(bool german_current) {
    ui::menu languages;
    languages.add_item(english_id, "English", !german_current).add_separator().add_item(german_id, "Deutsch", german_current);
    return languages;
}

// The page's tree item value names the general page.
wsl::hwnd general_page(wsl::hwnd dialog) {
    return static_cast<wsl::hwnd>(ui::tree_view_value(wsl::get_dlg_item(dialog, settings_tree_id), 0).value_or(0));
}

wsl::hwnd page_control(wsl::hwnd dialog, int id) { return wsl::get_dlg_item(general_page(dialog), id); }

// A click on row `row` of a list.
void click_row(wsl::hwnd list, int row) {
    const int y = 1 + row * ui::tree_view_row_height + ui::tree_view_row_height / 2;
    wsl::send_message(list, wsl::WM_LBUTTONDOWN, 0, static_cast<wsl::lparam>(static_cast<std::uint32_t>(y) << 16 | 10));
}

void click(wsl::hwnd button) { wsl::send_message(button, wsl::BM_CLICK, 0, 0); }

struct settings_run {
    wsl::lresult result = 0;
    std::vector<int> commands;  // WM_COMMAND ids the main window got
    std::string stored;         // the packet size written, "" for none
    bool wrote = false;
    std::vector<std::string> asked;
    std::vector<std::string> tree;
};

// Runs the dialog over a recording main window; `steps` drive it, and
// plugins see `plugins` (may be empty).
settings_run run_settings(std::vector<script::step> steps, const std::string& stored_size, bool german_current,
                          settings_plugins plugins = {}, bool start_at_once = true,
                          std::function<void(script&)> with_script = nullptr, bool no_language_menu = false) {
    settings_run run;
    wsl_test::queue_thread gui([&] {
        const std::string main_class = wsl_test::class_with([&](wsl::hwnd w, std::uint32_t m, wsl::wparam wp, wsl::lparam l) {
            if (m == wsl::WM_COMMAND) run.commands.push_back(wsl::low_word(wp));
            return wsl::def_window_proc(w, m, wp, l);
        });
        const wsl::hwnd main = wsl_test::create(main_class);
        general_page_facts facts;
        facts.main_window = main;
        facts.server = "relay.example:443";
        if (!no_language_menu) facts.languages = two_languages(german_current);
        facts.current_language = "Klingon";
        facts.about = "about";
        facts.read_packet_size = [&] { return stored_size; };
        facts.write_packet_size = [&](const std::string& value) {
            run.stored = value;
            run.wrote = true;
        };
        script driver(std::move(steps));
        if (with_script) with_script(driver);
        scripted<settings_dialog> dialog(driver, main, facts, std::move(plugins), [](const std::string&) {});
        if (start_at_once) driver.start();
        run.result = dialog.show();
        EXPECT_TRUE(driver.finished());
        run.asked = dialog.asked_libraries();
        wsl_test::pump();  // the commands posted to the main window
        wsl::destroy_window(main);
    });
    gui.join();
    return run;
}

TEST(SettingsDialog, OkAppliesTheChoicesOfTheGeneralPage) {
    const struct {
        const char* name;
        int language_row;  // in the language box, separators left out
        int size_row;
        bool debug;
        bool ok;
        std::vector<int> commands;
        std::string stored;
        bool no_language_menu = false;
    } cases[] = {
        // The second language's own menu id, not 230 + its row.
        {"German and Slow", 1, 1, false, true, {german_id, 119}, "1"},
        {"English, Slowest, debug", 0, 2, true, true, {english_id, 120, 200}, "2"},
        {"Cancel applies nothing", 1, 2, true, false, {}, ""},
        // The language in use is shown alone and changes nothing.
        {"no language menu", 0, 0, false, true, {118}, "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const settings_run run = run_settings(
            {[&](wsl::hwnd d) {
                 click_row(page_control(d, general_page_control::language), c.language_row);
                 click_row(page_control(d, general_page_control::packet_size), c.size_row);
                 if (c.debug) click(page_control(d, general_page_control::debug_log));
                 click(wsl::get_dlg_item(d, c.ok ? wsl::IDOK : wsl::IDCANCEL));
             }},
            "", c.language_row == 0, {}, true, nullptr, c.no_language_menu);
        EXPECT_EQ(run.result, c.ok ? wsl::IDOK : wsl::IDCANCEL);
        EXPECT_EQ(run.commands, c.commands);
        EXPECT_EQ(run.wrote, c.ok);
        EXPECT_EQ(run.stored, c.stored);
    }
}

TEST(SettingsDialog, ShowsTheStoredPacketSizeAndTheCurrentLanguage) {
    const struct {
        std::string stored;
        std::size_t shown;
    } cases[] = {{"", 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"3", 0}, {"-1", 0}, {"10", 0}, {"slow", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("stored \"" + c.stored + "\"");
        std::optional<std::size_t> size, language;
        std::string server;
        run_settings({[&](wsl::hwnd d) {
                          size = ui::tree_view_selection(page_control(d, general_page_control::packet_size));
                          language = ui::tree_view_selection(page_control(d, general_page_control::language));
                          server = wsl::get_window_text(page_control(d, general_page_control::server));
                          click(wsl::get_dlg_item(d, wsl::IDCANCEL));
                      }},
                     c.stored, true);
        EXPECT_EQ(size, c.shown);
        EXPECT_EQ(language, 1u);
        EXPECT_EQ(server, "relay.example:443");
    }
}

// A plugin's page window: a child of the dialog that publishes the record
// given as its creation parameter while it is created.
wsl::hwnd create_plugin_page(wsl::hwnd dialog, settings_page_record* record, const std::string& text) {
    static const std::string page_class = wsl_test::class_with([](wsl::hwnd w, std::uint32_t m, wsl::wparam wp, wsl::lparam l) {
        if (m == wsl::WM_CREATE) {
            const auto* spec = reinterpret_cast<const wsl::create_struct*>(l);
            if (spec->create_param != 0) wsl::set_prop(w, settings_struct_property, spec->create_param);
        }
        return wsl::def_window_proc(w, m, wp, l);
    });
    wsl::create_struct spec;
    spec.class_name = page_class;
    spec.text = text;
    spec.style = wsl::WS_CHILD | wsl::WS_VISIBLE;
    spec.parent = dialog;
    spec.width = 200;
    spec.height = record ? 400 : 100;
    spec.create_param = reinterpret_cast<wsl::lparam>(record);
    const wsl::hwnd page = wsl::create_window(spec);
    if (record != nullptr) record->page = page;
    return page;
}

TEST(SettingsDialog, PluginLibrariesAddPagesInOrderAndAreAskedOnce) {
    settings_page_record nine, five;
    set_page_name(nine, "NINE_KEY");
    nine.order = 9;
    nine.rectangle = {0, 0, 200, 400};  // the size the dialog makes room for
    set_page_name(five, "FIVE_KEY");
    five.order = 5;
    std::vector<std::string> asked;
    script* driver = nullptr;
    settings_plugins plugins;
    plugins.library_names = [] { return std::vector<std::string>{"zeta", "alpha", "mid"}; };
    plugins.show_settings = [&](const std::string& name, wsl::hwnd dialog) {
        asked.push_back(name);
        if (name == "alpha") create_plugin_page(dialog, &nine, "");
        if (name == "mid") create_plugin_page(dialog, &five, "");
        // A page without a record is named by its text.
        if (name == "zeta") {
            create_plugin_page(dialog, nullptr, "Plain page");
            driver->start();  // behind the queued page's message
        }
    };
    std::vector<std::string> tree;
    wsl::rect dialog_at, nine_at;
    const settings_run run = run_settings(
        {[&](wsl::hwnd d) {
            // More ticks ask nobody again.
            for (int tick = 0; tick < 3; ++tick) wsl::send_message(d, wsl::WM_TIMER, settings_timer_id, 0);
            const wsl::hwnd list = wsl::get_dlg_item(d, settings_tree_id);
            for (std::size_t i = 0; i < ui::tree_view_count(list); ++i) tree.push_back(*ui::tree_view_text(list, i));
            wsl::get_client_rect(d, dialog_at);
            wsl::get_window_rect(nine.page, nine_at);
            click(wsl::get_dlg_item(d, wsl::IDCANCEL));
        }},
        "", false, plugins, false, [&](script& s) { driver = &s; });
    EXPECT_EQ(asked, (std::vector<std::string>{"alpha", "mid", "zeta"}));
    EXPECT_EQ(run.asked, asked);
    // The general page has order 0, as has a page without a record; a key
    // without a language text shows as the key.
    EXPECT_EQ(tree, (std::vector<std::string>{"GENERAL_SETTINGS", "Plain page", "FIVE_KEY", "NINE_KEY"}));
    EXPECT_GE(dialog_at.height(), nine_at.height()) << "the dialog grows for its tallest page";
}

TEST(SettingsDialog, APageDestroyedWhileOpenEndsTheDialogWithZero) {
    const settings_run run = run_settings({[](wsl::hwnd d) { wsl::destroy_window(general_page(d)); }}, "", false);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.commands.empty());
}

}  // namespace
