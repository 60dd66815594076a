// The plugins' skin commands end to end in the headless backend: read from
// the packet as on a plugin's thread, queued, applied as on the GUI thread,
// and checked on the windows' skin records; bad window handles and
// malformed packets change nothing.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/plugin_window_commands.h"
#include "app/plugin_window_effects.h"
#include "platform/wsl/wsl.h"
#include "plugins/host/plugin_events.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/frames/skin_frame.h"
#include "ui/language.h"
#include "ui/rich_text/skin_static.h"
#include "ui/skin/skin_data.h"
#include "ui/widgets/skin_button.h"

namespace {

// A packet of values in pop order, without the command's name.
template <class... Values>
std::string arguments(const Values&... values) {
    // make_event puts the name "x" first. Popping it leaves only the values, in the order the
    // command reads them.
    std::string event = qor::make_event("x", values...);
    mirn::pop<std::string>(event);
    return event;
}

// Window handles travel in the packet as 32-bit signed integers.
std::int32_t handle(wsl::hwnd window) { return static_cast<std::int32_t>(window); }

class PluginSkinCommands : public ::testing::Test {
protected:
    // The suite reads the skin file and English texts once. The steps use textures 101, 102 and
    // 105 and text keys from them.
    static void SetUpTestSuite() {
        ASSERT_TRUE(qor::ui::program_skin().read_skin_file(QOR_DATA_DIR, qor::ui::skin_file_name, true));
        qor::ui::install_skinned_buttons();
        qor::ui::program_language_texts().load_language_files(QOR_DATA_DIR, {"English"}, true);
        qor::ui::program_language_texts().set_current_language("English");
    }

    void SetUp() override {
        class_name_ = wsl_test::unique_class_name("skin_commands");
        wsl::register_class(class_name_, [](wsl::hwnd w, std::uint32_t m, wsl::wparam wp, wsl::lparam l) {
            return wsl::def_window_proc(w, m, wp, l);
        });
        // main_ is a top-level window. button_ is a Button child and text_ is a child of the
        // test's own class.
        main_ = wsl_test::create_at(class_name_, {0, 0, 300, 200}, wsl::WS_OVERLAPPEDWINDOW | wsl::WS_VISIBLE);
        button_ = wsl_test::create_at("Button", {10, 10, 70, 34}, wsl::WS_CHILD | wsl::WS_VISIBLE, main_);
        text_ = wsl_test::create_at(class_name_, {10, 50, 110, 90}, wsl::WS_CHILD | wsl::WS_VISIBLE, main_);
        ASSERT_NE(button_, 0u);
        ASSERT_NE(text_, 0u);
    }
    void TearDown() override {
        // Skinning is turned back on because a step switches it off and it holds beyond a single
        // test. Destroying main_ takes its children with it, and the pump handles the destruction
        // before the class is unregistered.
        qor::ui::set_skinning_enabled(true);
        wsl::destroy_window(main_);
        wsl_test::pump();
        wsl::unregister_class(class_name_);
    }

    // As a plugin gives the command: read at once, applied on the GUI thread.
    int run(const std::string& name, std::string args) {
        // run reads the packet at once and returns its answer. take hands over the queued
        // commands, and effects_ applies them against main_, as the GUI thread would.
        const int answer = commands_.run("caller", name, args);
        for (const qor::window_command& command : commands_.take()) effects_.apply(command, main_);
        wsl_test::pump();
        return answer;
    }

    std::string class_name_;
    wsl::hwnd main_ = 0, button_ = 0, text_ = 0;
    std::vector<std::string> lines_;
    // Each call of the commands' first callback returns the next number, counting up from 2000.
    std::uint32_t next_id_ = 2000;
    qor::plugin_window_commands commands_{[this](const std::string&) { return next_id_++; }, [] {}};
    // effects_ logs every refused command into lines_, which the tests read to see refusals.
    qor::plugin_window_effects effects_{[this](const std::string& line) { lines_.push_back(line); }, {}};
};

TEST_F(PluginSkinCommands, TheMainWindowsFileTransferButtonIsThatPluginsForPluginActive) {
    wsl::create_struct spec;
    spec.class_name = "Button";
    spec.style = wsl::WS_CHILD | wsl::WS_VISIBLE;
    spec.parent = main_;
    spec.width = 24;
    spec.height = 24;
    spec.id = 1013;
    const wsl::hwnd file_transfer_button = wsl::create_window(spec);
    ASSERT_NE(file_transfer_button, 0u);
    // With only a frame name, skin-button gives the button no image. The plugin-active command
    // from the plugin named file_transfer must then set one on button 1013.
    ASSERT_EQ(run("skin-button", arguments(handle(file_transfer_button), std::string("tool"))), 0);
    ASSERT_FALSE(qor::ui::find_skin_button(file_transfer_button)->image.bitmap);
    std::string active = arguments(true);
    commands_.run("file_transfer", "plugin-active", active);
    for (const qor::window_command& command : commands_.take()) effects_.apply(command, main_);
    wsl_test::pump();
    EXPECT_TRUE(qor::ui::find_skin_button(file_transfer_button)->image.bitmap);
}

TEST_F(PluginSkinCommands, EachCommandHasItsVisibleEffect) {
    using qor::ui::find_skin_button;
    // The six floats are read as m11, m12, m21, m22, dx and dy. The check below expects m11=2,
    // m22=2, dx=5 and dy=7.
    float plugin_record[6] = {2, 0, 0, 2, 5, 7};
    // The record's address crosses the packet as a 64-bit number.
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(plugin_record));
    // button_ becomes the plugin button of the plugin "caller", so plugin-active from "caller"
    // changes its image.
    effects_.skin().set_plugin_button("caller", button_);
    // "COPY" and "CLOSE" serve as language keys for skin-language to replace.
    wsl::set_window_text(main_, "COPY");
    wsl::set_window_text(button_, "CLOSE");
    struct step {
        const char* name;
        std::string args;
        std::function<bool()> effect;
    };
    // The steps run in order and build on each other. For example, skin-button-tip needs the
    // button skinned by the step before it, and skin-set-xform needs skin-static.
    const step steps[] = {
        {"skin-window", arguments(handle(main_)), [&] { return qor::ui::find_skin_frame(main_) != nullptr; }},
        {"skin-window", arguments(handle(main_), std::string("dialog"), 8, -1, -1, 0x123456),
         [&] { return qor::ui::find_skin_frame(main_)->config.colour == 0x123456; }},
        {"skin-button", arguments(handle(button_), std::string("tool"), 101, 0, 3),
         [&] {
             // skin-button takes a frame name, texture 101, a second argument 0 and a pressed
             // shift of 3.
             const qor::ui::skin_button* b = find_skin_button(button_);
             return b != nullptr && b->frame_name == "tool" && b->image.bitmap && b->pressed_shift == 3;
         }},
        {"skin-button-tip", arguments(handle(button_), std::string("TIP_SEND")),
         [&] { return find_skin_button(button_)->tip_key == "TIP_SEND"; }},
        {"plugin-active", arguments(false), [&] { return !find_skin_button(button_)->image.bitmap; }},
        {"skin-button-image", arguments(handle(button_), 102, 0, std::string("TIP_OTHER")),
         [&] { return find_skin_button(button_)->image.bitmap && find_skin_button(button_)->tip_key == "TIP_OTHER"; }},
        {"plugin-active", arguments(true),
         [&] {
             // plugin-active true shows texture 105, using its alpha surface if it has one and
             // otherwise its bitmap.
             const auto active = qor::ui::program_skin().get_texture(105);
             if (!active) return false;
             const qor::ui::surface_ref& shown = active->has_alpha() ? active->alpha : active->bitmap;
             return find_skin_button(button_)->image.bitmap.get() == shown.get();
         }},
        {"rgn-window", arguments(handle(text_), 101), [&] { return wsl::get_window_rgn(text_).has_value(); }},
        {"skin-static", arguments(handle(text_), false),
         [&] { return qor::ui::skin_static::of(text_) != nullptr && !qor::ui::skin_static::of(text_)->opaque(); }},
        {"skin-set-xform", arguments(handle(text_), address),
         [&] {
             // The transform matches the plugin's record field by field. The next step's address 0
             // clears it.
             const auto& t = qor::ui::skin_static::of(text_)->transform();
             return t && t->m11 == 2 && t->m22 == 2 && t->dx == 5 && t->dy == 7;
         }},
        {"skin-set-xform", arguments(handle(text_), std::uint64_t{0}),
         [&] { return !qor::ui::skin_static::of(text_)->transform(); }},
        {"skin-enable", arguments(false), [] { return !qor::ui::skinning_enabled(); }},
        {"skin-enable", "", [] { return qor::ui::skinning_enabled(); }},
        {"skin-language", arguments(handle(main_)),
         [&] {
             // Keys with a text are replaced; "CLOSE" has only a tip.
             return wsl::get_window_text(main_) == "Copy" && wsl::get_window_text(button_) == "CLOSE" &&
                    find_skin_button(button_)->tip_key == "TIP_CLOSE";
         }},
        {"skin-repaint", arguments(handle(main_)), [&] { return qor::ui::find_skin_frame(main_) != nullptr; }},
    };
    // Every step answers 0, and each is checked for its effect right after it runs.
    for (const step& s : steps) {
        EXPECT_EQ(run(s.name, s.args), 0) << s.name;
        EXPECT_TRUE(s.effect()) << s.name << " " << testing::PrintToString(s.args);
    }
    // An empty lines_ means effects_ refused none of the steps.
    EXPECT_EQ(lines_, std::vector<std::string>{}) << "no command was refused";
}

TEST_F(PluginSkinCommands, TheTransformIsCopiedWhenTheCommandRuns) {
    run("skin-static", arguments(handle(text_)));
    std::array<float, 6> plugin_record{1, 0, 0, 1, 0, 40};
    std::string args = arguments(handle(text_),
                                 static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(plugin_record.data())));
    // run reads the six floats from the address at this point. The later fill(99) changes only the
    // plugin's memory, not the queued command.
    ASSERT_EQ(commands_.run("caller", "skin-set-xform", args), 0);
    plugin_record.fill(99);  // the plugin reuses its memory before the GUI thread paints
    for (const qor::window_command& command : commands_.take()) effects_.apply(command, main_);
    const auto& t = qor::ui::skin_static::of(text_)->transform();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->dy, 40);
    EXPECT_EQ(t->m11, 1);
}

TEST_F(PluginSkinCommands, SkinThreadSkinsTheCallingThreadsDialogsUntilDisabled) {
    // The dialog class is registered only when absent, since another test in the process may have
    // done it already.
    if (!wsl::class_registered(wsl::WC_DIALOG)) wsl::register_class(wsl::WC_DIALOG, wsl::def_window_proc);
    const auto dialog = [] {
        return wsl_test::create_at(wsl::WC_DIALOG, {0, 0, 200, 150}, wsl::WS_POPUP | wsl::WS_CAPTION);
    };
    const wsl::hwnd before = dialog();
    // With no arguments, skin-thread hooks the calling thread, so only dialogs created afterwards
    // are skinned. The current thread id with false removes the hook, and later dialogs are plain
    // again.
    EXPECT_EQ(run("skin-thread", ""), 0);
    const wsl::hwnd hooked = dialog();
    EXPECT_EQ(run("skin-thread", arguments(static_cast<std::int32_t>(wsl::current_thread_id()), false)), 0);
    const wsl::hwnd after = dialog();
    EXPECT_EQ(qor::ui::find_skin_frame(before), nullptr);
    EXPECT_NE(qor::ui::find_skin_frame(hooked), nullptr);
    EXPECT_EQ(qor::ui::find_skin_frame(after), nullptr);
    EXPECT_TRUE(lines_.empty());
    for (wsl::hwnd window : {before, hooked, after}) wsl::destroy_window(window);
}

TEST_F(PluginSkinCommands, BadHandlesAndMalformedPacketsChangeNothing) {
    // No window exists with handle 999999.
    const std::int32_t gone = 999999;
    struct refused {
        const char* name;
        std::string args;
        std::string line;
    };
    // Each refused command still answers 0. It logs exactly one line, naming the command, the
    // plugin and the reason.
    const refused cases[] = {
        {"skin-window", arguments(gone), "skin-window of plugin caller ignored: window 999999 does not exist"},
        {"skin-button", arguments(gone, std::string("tool")),
         "skin-button of plugin caller ignored: window 999999 does not exist"},
        {"rgn-window", arguments(handle(text_), 9999), "rgn-window of plugin caller ignored: texture 9999 is unknown"},
        {"skin-repaint", arguments(handle(text_)),
         "skin-repaint of plugin caller ignored: the window's frame is not skinned"},
        {"skin-set-xform", arguments(handle(text_), std::uint64_t{0}),
         "skin-set-xform of plugin caller ignored: the window has no skinned static"},
        {"skin-button-tip", arguments(handle(text_), std::string("TIP")),
         "skin-button-tip of plugin caller ignored: the button is not skinned"},
        {"skin-thread", arguments(12345, true),
         "skin-thread of plugin caller ignored: thread 12345 is not the calling thread; a thread installs its "
         "dialog hook itself"},
        {"skin-data", arguments(std::string("missing.txt"), std::string(QOR_DATA_DIR)),
         "skin-data of plugin caller ignored: the skin file \"missing.txt\" cannot be read"},
    };
    // lines_ is cleared for each case, so exactly one line per command is expected.
    for (const refused& c : cases) {
        lines_.clear();
        EXPECT_EQ(run(c.name, c.args), 0) << c.name;
        EXPECT_EQ(lines_, std::vector<std::string>{c.line}) << c.name;
    }
    // None of the refused commands skinned text_ or gave it a region.
    EXPECT_EQ(qor::ui::find_skin_frame(text_), nullptr);
    EXPECT_FALSE(wsl::get_window_rgn(text_).has_value());

    // Each packet is missing arguments the command needs, so reading it throws before anything is
    // queued.
    const refused malformed[] = {
        {"skin-button-tip", arguments(handle(button_)), ""},
        {"skin-button", arguments(handle(button_)), ""},
        {"skin-button-image", arguments(handle(button_)), ""},
        {"rgn-window", "", ""},
        {"plugin-active", "", ""},
        {"skin-set-xform", arguments(handle(text_)), ""},
    };
    for (const refused& c : malformed) {
        std::string args = c.args;
        EXPECT_THROW(commands_.run("caller", c.name, args), mirn::exception) << c.name;
    }
    // take is empty, which shows that not even the commands before the throwing ones left anything
    // queued.
    EXPECT_TRUE(commands_.take().empty()) << "nothing queued";
    // button_ was never skinned in this test, since every malformed skin-button threw.
    EXPECT_EQ(qor::ui::find_skin_button(button_), nullptr);
}

}  // namespace
