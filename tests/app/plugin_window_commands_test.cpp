// The plugins' window commands: the menus they build (the settings menu
// stays), the commands read on the plugin's thread with their answers and
// queued for the GUI thread, and their effects on a main window's buttons
// and docks (headless backend).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/plugin_menus.h"
#include "app/plugin_window_commands.h"
#include "app/plugin_window_effects.h"
#include "platform/wsl/wsl.h"
#include "plugins/host/plugin_events.h"
#include "tests/wsl/wsl_test_support.h"

namespace {

// A menu as text: items "text#id" (with "+" checked, "~" grayed), "---" for
// separators and "text{...}" for sub-menus.
std::string described(const qor::ui::menu& menu) {
    // Sub-menus are described recursively inside braces, and commas separate only siblings. For
    // example, a checked, grayed item "Send" with id 2000 comes out as "Send#2000+~".
    std::string out;
    for (const qor::ui::menu_item& item : menu.items()) {
        if (!out.empty()) out += ",";
        if (item.separator) {
            out += "---";
        } else if (item.sub) {
            out += item.text + "{" + described(*item.sub) + "}";
        } else {
            out += item.text + "#" + std::to_string(item.id) + (item.checked ? "+" : "") + (item.disabled ? "~" : "");
        }
    }
    return out;
}

TEST(PluginMenus, BuildPopupsByPathAndKeepTheSettingsMenu) {
    qor::plugin_menus menus;
    // Empty text only makes the popups along the path, so "Tools" gets the popup "Transfer" and no
    // item.
    menus.append("Tools/Transfer", "", 0, 0);
    EXPECT_EQ(described(menus.build("Tools")), "Transfer{}") << "both popups made, no item";
    // The expected strings show the flags: 8 gives "+" (checked), and 1 or 2 gives "~" (grayed).
    menus.append("Tools/Transfer", "Send", 0, 2000);
    menus.append("Tools", "Help", 8, 2001);
    menus.append("SETTINGS", "Record chat", 1, 2002);
    // The settings additions begin with a separator, then the SETTINGS path's own items, then each
    // other top-level popup as a sub-menu.
    EXPECT_EQ(described(menus.settings_additions()),
              "---,Record chat#2002~,Tools{Transfer{Send#2000},Help#2001+}");

    // update succeeds only when the id lives in the named popup. 2001 was appended to "Tools", not
    // to "Tools/Transfer".
    EXPECT_TRUE(menus.update("Tools/Transfer", 2000, 8 | 2));
    EXPECT_FALSE(menus.update("Tools/Transfer", 2001, 8)) << "not in that popup";
    EXPECT_EQ(menus.find_item("Tools", "Help"), 2001u);
    // find_item looks only at the popup's direct items. "Send" is inside "Tools/Transfer", so it
    // is not found under "Tools".
    EXPECT_EQ(menus.find_item("Tools", "Send"), std::nullopt);
    EXPECT_EQ(described(menus.build("Tools/Transfer")), "Send#2000+~");

    // remove answers with a reason on refusal and with an empty string on success.
    EXPECT_EQ(menus.remove("SETTINGS"), "the settings menu is the program's own and stays");
    EXPECT_EQ(menus.remove("Nothing"), "there is no menu \"Nothing\"");
    EXPECT_EQ(menus.remove("Tools/Transfer"), "");
    EXPECT_EQ(described(menus.settings_additions()), "---,Record chat#2002~,Tools{Help#2001+}");
    // Removing "Tools" also takes its sub-popup "Tools/Transfer" with it, as has_popup shows.
    EXPECT_EQ(menus.remove("Tools"), "");
    EXPECT_FALSE(menus.has_popup("Tools/Transfer"));
    EXPECT_EQ(described(menus.settings_additions()), "---,Record chat#2002~");

    // Even with no SETTINGS items, the additions still begin with the separator.
    qor::plugin_menus without_settings;
    without_settings.append("Tools", "Help", 0, 2003);
    EXPECT_EQ(described(without_settings.settings_additions()), "---,Tools{Help#2003}");
}

struct PluginWindowCommands : ::testing::Test {
    // Every command runs under the same caller name, "caller".
    int run(const std::string& name, std::string args) { return commands.run("caller", name, args); }

    // The first callback hands out ids counting up from 2000, one per call. The second callback
    // counts wake-ups.
    std::uint32_t next_id = 2000;
    int wakes = 0;
    qor::plugin_window_commands commands{[this](const std::string&) { return next_id++; }, [this] { ++wakes; }};
};

// A packet of values in pop order, without the command's name.
template <class... Values>
std::string arguments(const Values&... values) {
    std::string event = qor::make_event("x", values...);
    mirn::pop<std::string>(event);
    return event;
}

TEST_F(PluginWindowCommands, AnswerAtOnceAndQueueForTheGuiThread) {
    // The answer is the id just taken for the new item.
    EXPECT_EQ(run("append-menu", arguments("Tools/Transfer", "Send")), 2000);
    // A popup-only append answers -1 and takes no id, which is why the next append gets 2001.
    EXPECT_EQ(run("append-menu", arguments("Tools", "")), -1) << "no text: popups only";
    EXPECT_EQ(run("append-menu", arguments("SETTINGS", "Record", 8u)), 2001);
    EXPECT_EQ(run("update-gui-itm", arguments("IDC_FILE_TRANSFER", 0x10000000u, 0u)), 0);
    // A packet that lacks the value throws, and so does the empty packet on the next line.
    EXPECT_THROW(run("update-gui-itm", arguments("IDC_FILE_TRANSFER", 1u)), mirn::exception);
    EXPECT_THROW(run("remove-menu", ""), mirn::exception);
    // There is one wake per queued command: the four calls that answered. The two that threw woke
    // nothing.
    EXPECT_EQ(wakes, 4);
    // take drains the queue, so a second take is empty. queued[1] is the popup-only append and
    // queued[2] is the SETTINGS one.
    const std::vector<qor::window_command> queued = commands.take();
    ASSERT_EQ(queued.size(), 4u) << "the malformed ones queue nothing";
    EXPECT_EQ(queued[0].path, "Tools/Transfer");
    EXPECT_EQ(queued[0].id, 2000u);
    EXPECT_EQ(queued[2].flags, 8u);
    EXPECT_EQ(queued[3].text, "IDC_FILE_TRANSFER");
    EXPECT_EQ(queued[3].mask, 0x10000000u);
    EXPECT_TRUE(commands.take().empty());
    // handles is static and checks only the command's name.
    EXPECT_TRUE(qor::plugin_window_commands::handles("end-dock"));
    EXPECT_TRUE(qor::plugin_window_commands::handles("skin-window"));
    EXPECT_FALSE(qor::plugin_window_commands::handles("skin-nothing"));
}

struct PluginWindowEffects : ::testing::Test {
    void SetUp() override {
        // Every window of this class, the button included, records the wparam of each WM_COMMAND,
        // so that the dock checks can see what was posted.
        wsl::register_class("effects_main", [this](wsl::hwnd w, std::uint32_t m, wsl::wparam wp, wsl::lparam l) {
            if (m == wsl::WM_COMMAND) commands_seen.push_back(static_cast<int>(wp));
            return wsl::def_window_proc(w, m, wp, l);
        });
        wsl::create_struct spec;
        spec.class_name = "effects_main";
        spec.style = wsl::WS_POPUP | wsl::WS_VISIBLE;
        spec.width = 200;
        spec.height = 100;
        main = wsl::create_window(spec);
        wsl::create_struct button;
        button.class_name = "effects_main";
        // Without WS_VISIBLE the button starts hidden, so the first case has to show it.
        button.style = wsl::WS_CHILD;
        button.parent = main;
        button.id = 1013;
        button.width = 20;
        button.height = 20;
        file_transfer = wsl::create_window(button);
        ASSERT_NE(file_transfer, 0u);
    }
    void TearDown() override {
        // Pumping after the destroy delivers the pending messages before the class's procedure is
        // unregistered.
        wsl::destroy_window(main);
        wsl_test::pump();
        wsl::unregister_class("effects_main");
    }
    void apply(const std::string& name, const std::string& text, std::uint32_t mask = 0, std::uint32_t value = 0,
               const std::string& path = "") {
        // Builds the command from its name, the plugin "probe", the path, the text, the mask and
        // the value; every other field is zero or empty.
        effects.apply({name, "probe", path, text, 0, 0, mask, value, 0, {}}, main);
        // Pumping delivers the posted messages to the window procedure before the test checks
        // them.
        wsl_test::pump();
    }

    wsl::hwnd main = 0, file_transfer = 0;
    std::vector<int> commands_seen;
    std::vector<std::string> lines;
    // The callback collects each line the effects report, such as refusals.
    qor::plugin_window_effects effects{[this](const std::string& line) { lines.push_back(line); }, {}};
};

TEST_F(PluginWindowEffects, ShowAndHideButtonsPostDocksAndKeepTheSettingsMenu) {
    struct button_case {
        const char* name;
        std::uint32_t mask, value;
        bool visible_after;
    };
    // The cases run in order on one button, so each case starts from the visibility left by the
    // one before. Mask 0x10000000 selects visibility and the same bit in the value sets it, so
    // value 0 hides the button.
    const button_case cases[] = {
        {"IDC_FILE_TRANSFER", 0x10000000, 0x10000000, true},
        {"IDC_FILE_TRANSFER", 0, 0, true},           // the mask leaves visibility alone
        {"IDC_NOTHING", 0x10000000, 0, true},        // an unknown button changes nothing
        {"IDC_VIDEO", 0x10000000, 0, true},          // another button, not here
        {"IDC_FILE_TRANSFER", 0x10000000, 0, false},
    };
    for (const button_case& c : cases) {
        apply("update-gui-itm", c.name, c.mask, c.value);
        EXPECT_EQ(wsl::is_window_visible(file_transfer), c.visible_after) << c.name << " " << c.mask << " " << c.value;
    }

    apply("start-dock", "video");
    apply("end-dock", "video");
    apply("start-dock", "audio");
    // Three dock requests post only two commands, and this pins their ids and their order.
    EXPECT_EQ(commands_seen, (std::vector<int>{1086, 1085}));

    // The refusal is only reported through the log callback, as one line naming the plugin.
    apply("remove-menu", "", 0, 0, "SETTINGS");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "remove-menu \"SETTINGS\" of plugin probe refused: the settings menu is the program's own and stays");
}

}  // namespace
