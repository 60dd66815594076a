// The main window's forms, keys and debug log without a window: which form
// a state gets, which controls each form shows and whether they fit in it,
// what each key means, and how the debug log's filters and notices behave.
#include "app/main_window_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chat.h"
#include "app/debug_chat_log.h"
#include "app/main_window_controls.h"
#include "app/main_window_keys.h"
#include "core/log.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/font.h"

namespace {

using qor::main_window_form;
namespace id = qor::main_control;

// Columns are connected, old_peer, iconized, then the expected chat_shown. The chat area shows
// only for (true, false, false): an old peer or iconizing hides it. The form echoes the connected
// and iconized flags it was given.
TEST(MainWindowForms, TheChatAreaShowsOnlyConnectedWithACurrentPeerAndNotIconized) {
    struct form_case {
        bool connected, old_peer, iconized, chat_shown;
    };
    const form_case cases[] = {
        {false, false, false, false}, {true, false, false, true}, {true, true, false, false},
        {true, false, true, false},   {false, false, true, false},
    };
    for (const auto& c : cases) {
        const main_window_form form = qor::choose_main_window_form(c.connected, c.old_peer, c.iconized);
        // The bools print as 0 or 1, so a failing case shows up as, for example, "110".
        EXPECT_EQ(form.chat_shown, c.chat_shown) << c.connected << c.old_peer << c.iconized;
        EXPECT_EQ(form.iconized, c.iconized);
        EXPECT_EQ(form.connected, c.connected);
    }
}

// Four forms: waiting (not connected), chatting, legacy (old peer) and small (iconized). The table
// shows that action, code field and close program appear only while waiting. Chat input and send
// appear only while chatting. Legacy keeps the chat view but has no input. The logo is in all four
// forms, and desktop_plugin is in none.
TEST(MainWindowForms, EachFormShowsItsControls) {
    const main_window_form waiting = qor::choose_main_window_form(false, false, false);
    const main_window_form chatting = qor::choose_main_window_form(true, false, false);
    const main_window_form legacy = qor::choose_main_window_form(true, true, false);
    const main_window_form small = qor::choose_main_window_form(true, false, true);
    struct shown_case {
        int control;
        bool waiting, chatting, legacy, small;
    };
    const shown_case cases[] = {
        {id::action, true, false, false, false},        {id::code_field, true, false, false, false},
        {id::close_program, true, false, false, false}, {id::end_session, false, true, true, false},
        {id::chat_view, false, true, true, false},      {id::chat_input, false, true, false, false},
        {id::send_chat, false, true, false, false},     {id::description, true, true, true, false},
        {id::logo, true, true, true, true},             {id::desktop_plugin, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qor::control_shown_in_form(c.control, waiting), c.waiting) << c.control;
        EXPECT_EQ(qor::control_shown_in_form(c.control, chatting), c.chatting) << c.control;
        EXPECT_EQ(qor::control_shown_in_form(c.control, legacy), c.legacy) << c.control;
        EXPECT_EQ(qor::control_shown_in_form(c.control, small), c.small) << c.control;
    }
    // An id that no control has gives false rather than failing.
    EXPECT_FALSE(qor::control_shown_in_form(4711, chatting)) << "an unknown control";
}

TEST(MainWindowForms, EveryShownControlFitsInItsFormAndTheChatAreaOnlyInTheChatForm) {
    constexpr int frame_border = 7;
    // This is the chat view's place converted from dialog units to pixels. Its bottom edge is the
    // height that the connected form must exceed and that the waiting form must stay under.
    const wsl::rect chat_view = wsl::dialog_units_to_pixels({1, 125, 172, 194});
    for (const bool connected : {false, true}) {
        const main_window_form form = qor::choose_main_window_form(connected, false, false);
        const wsl::size size = qor::form_client_size(form, frame_border);
        for (const auto& spec : qor::main_window_controls()) {
            // The dock area is a line that plugins' windows align to, not drawn.
            if (spec.id == id::plugin_dock || !qor::control_shown_in_form(spec.id, form)) continue;
            const wsl::rect place = wsl::dialog_units_to_pixels(spec.units);
            // Each shown control's right and bottom edges, in pixels, must lie inside the form's
            // client size.
            EXPECT_LE(place.right, size.cx) << "control " << spec.id << " connected " << connected;
            EXPECT_LE(place.bottom, size.cy) << "control " << spec.id << " connected " << connected;
        }
        if (connected) {
            EXPECT_GT(size.cy, chat_view.bottom);
        } else {
            EXPECT_LT(size.cy, chat_view.bottom) << "the short form must not hold the chat area";
        }
    }
    // The iconized form is smaller than both, and the logo fits in it.
    const wsl::size small = qor::form_client_size(qor::choose_main_window_form(true, false, true), frame_border);
    const wsl::size waiting = qor::form_client_size(qor::choose_main_window_form(false, false, false), frame_border);
    // The logo's rectangle is converted to pixels so that its width and height can be compared
    // with the small form's client size.
    const wsl::rect logo = wsl::dialog_units_to_pixels({103, 1, 170, 58});
    EXPECT_LT(small.cx, waiting.cx);
    EXPECT_LT(small.cy, waiting.cy);
    EXPECT_LE(logo.width(), small.cx);
    EXPECT_LE(logo.height(), small.cy);
}

// A chat line restores the window when either of the two flags is set, but never when an action
// sets expand to "manual". Another expand value, such as "auto", does not block it.
TEST(MainWindowForms, AChatLineRestoresAMinimisedOrIconizedWindowUnlessExpandIsManual) {
    const std::vector<qor::main_action> manual{{"expand", "manual"}};
    const std::vector<qor::main_action> other{{"expand", "auto"}, {"pos", "center"}};
    EXPECT_FALSE(qor::chat_restores_window({}, false, false));
    EXPECT_TRUE(qor::chat_restores_window({}, true, false));
    EXPECT_TRUE(qor::chat_restores_window(other, false, true));
    EXPECT_FALSE(qor::chat_restores_window(manual, true, false));
    EXPECT_FALSE(qor::chat_restores_window(manual, false, true));
}

// Ctrl+Shift+D opens the debug log, and Ctrl+Shift+F the debug filter even while in the chat
// input. Escape counts only with no modifiers. In the input, Return sends and Shift+Return makes a
// new line. Return outside the input is "other".
TEST(MainWindowKeys, KeysMeanWhatTheirModifiersSay) {
    using qor::main_window_key;
    struct key_case {
        std::uint32_t key;
        bool control, shift, in_input;
        main_window_key meaning;
    };
    const key_case cases[] = {
        {'D', true, true, false, main_window_key::debug_log},
        {'F', true, true, true, main_window_key::debug_filter},
        {'D', true, false, false, main_window_key::other},
        {'F', false, true, false, main_window_key::other},
        {wsl::VK_ESCAPE, false, false, false, main_window_key::escape},
        {wsl::VK_ESCAPE, true, true, false, main_window_key::other},
        {wsl::VK_RETURN, false, false, true, main_window_key::send_chat},
        {wsl::VK_RETURN, false, true, true, main_window_key::new_line},
        {wsl::VK_RETURN, false, false, false, main_window_key::other},
        {'A', false, false, true, main_window_key::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qor::classify_main_window_key(c.key, {c.control, c.shift}, c.in_input), c.meaning)
            << c.key << " control " << c.control << " shift " << c.shift;
}

// A chat needs a link. This one drops everything it is given and reports a current peer with a
// fixed version.
class quiet_link : public qor::chat_link {
public:
    void send_to_peer(const std::string&) override {}
    std::string peer_version() const override { return "3.0.4"; }
    bool old_peer() const override { return false; }
    void send_proxy_log(const std::string&) override {}
};

class DebugChatLog : public ::testing::Test {
protected:
    // passes is static, so the filters outlive a single log object. TearDown clears them through a
    // throwaway log so they do not carry into other tests.
    void TearDown() override { qor::debug_chat_log(chat_, true).change_filters(""); }

    // take_lines stamps lines with a fixed time and returns only the lines added since the last
    // call.
    std::vector<std::string> shown() { return chat_.take_lines("12:00:00"); }

    quiet_link link_;
    qor::chat chat_{true, link_};
};

TEST_F(DebugChatLog, FiltersAreAddedAndClearedWithTheirNotices) {
    qor::debug_chat_log log(chat_, true);
    log.change_filters("abc");
    log.change_filters("xyz");
    // Each non-empty change_filters call adds one filter and one notice line.
    EXPECT_EQ(shown(), (std::vector<std::string>{"filter added: [abc]", "filter added: [xyz]"}));
    // Matching is by substring ("--abc--" passes) and is case-sensitive ("ABC" fails). Once the
    // filters are cleared, everything passes.
    EXPECT_TRUE(qor::debug_chat_log::passes("--abc--"));
    EXPECT_TRUE(qor::debug_chat_log::passes("xyz"));
    EXPECT_FALSE(qor::debug_chat_log::passes("ABC"));
    log.change_filters("");
    EXPECT_EQ(shown(), std::vector<std::string>{"filters cleared"});
    EXPECT_TRUE(qor::debug_chat_log::passes("ABC"));
}

TEST_F(DebugChatLog, EnabledTheLibraryLogShowsInTheChatThroughTheFilters) {
    {
        // The log starts disabled, so library lines logged before enable() never reach the chat.
        qor::debug_chat_log log(chat_, false);
        mirn::log({"test"}, "before enabling");
        EXPECT_TRUE(shown().empty());
        log.enable();
        mirn::log({"test"}, "first line");
        log.change_filters("wanted");
        mirn::log({"test"}, "an other line");
        mirn::log({"test"}, "a wanted line");
        {
            // While quiet_scope lives, logged lines are not shown, even ones that pass the filter.
            const qor::debug_chat_log::quiet_scope quiet;
            mirn::log({"test"}, "a wanted line of the chat itself");
        }
        const std::vector<std::string> lines = shown();
        // The four lines are the enable notice, "first line" (logged before any filter), the
        // filter notice and the wanted line. "an other line" is dropped by the filter.
        ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], "mirn debug mode enabled");
        EXPECT_EQ(lines[1].substr(0, 1), "D") << "the desk's letter";
        EXPECT_NE(lines[1].find("first line"), std::string::npos) << lines[1];
        EXPECT_EQ(lines[2], "filter added: [wanted]");
        EXPECT_NE(lines[3].find("a wanted line"), std::string::npos) << lines[3];
    }
    // Gone with its log: the library's lines reach no chat.
    mirn::log({"test"}, "a wanted line after the end");
    EXPECT_TRUE(shown().empty());
}

TEST(DebugFilter, KeepsAtMost511CharactersNeverHalfOfOne) {
    // The limit counts characters, not bytes. 600 one-byte characters cut to 511 bytes, while 600
    // two-byte sequences cut to 1022 bytes, so no sequence is split. Short and empty filters come
    // back unchanged.
    EXPECT_EQ(qor::cut_debug_filter(std::string(600, 'a')), std::string(511, 'a'));
    const std::string umlaut = "\xC3\xBC";
    std::string long_umlauts;
    for (int i = 0; i < 600; ++i) long_umlauts += umlaut;
    EXPECT_EQ(qor::cut_debug_filter(long_umlauts).size(), 511u * 2);
    EXPECT_EQ(qor::cut_debug_filter("short"), "short");
    EXPECT_EQ(qor::cut_debug_filter(""), "");
}

}  // namespace
