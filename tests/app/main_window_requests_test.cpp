/*
 * Tests how start actions registered for an event become main-window requests and immediate
 * effects. apply adds each action string under the "load" event, takes that event's main-window
 * actions and applies them. Window keys are stored in main_window_requests. priority and open_url
 * call hooks, which apply records as "name:value" strings.
 */
#include "app/main_window_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct applied {
    qor::main_window_requests window;
    std::vector<std::string> effects;  // "priority:high", "open_url:..."
};

applied apply(const std::vector<std::string>& actions) {
    qor::start_action_table table;
    // Every action is registered under the same event, "load", which is the event main_actions is
    // then asked for.
    for (const std::string& action : actions) table.add_start_action(action, "load");
    applied out;
    qor::main_action_effects effects;
    effects.set_priority = [&out](const std::string& v) { out.effects.push_back("priority:" + v); };
    effects.open_url = [&out](const std::string& v) { out.effects.push_back("open_url:" + v); };
    qor::apply_main_actions(table.main_actions("load"), out.window, effects);
    return out;
}

TEST(MainWindowRequests, ImmediateActionsRunInOrder) {
    // One string holds two keys joined by "&", and the open_url value is percent-decoded. priority
    // is applied before open_url even though it comes second in the string.
    const applied a = apply({"open_url=http%3a%2f%2fexample.org%2f&priority=high"});
    EXPECT_EQ(a.effects, (std::vector<std::string>{"priority:high", "open_url:http://example.org/"}));
    // Immediate effects leave layout_changed false.
    EXPECT_FALSE(a.window.layout_changed);
}

TEST(MainWindowRequests, WindowActionsAreKept) {
    // Rules the cases show: a "main?" prefix targets this window, and a bare key such as "iconize"
    // or "sticky" means on. "=off" and "=false" mean off. pos alone does not set layout_changed,
    // while turning sticky or iconize on does. Of two logo actions, the later one wins, and its
    // value is decoded.
    const struct {
        std::vector<std::string> actions;
        bool sticky, iconized, layout_changed;
        std::optional<std::string> pos, logo;
    } cases[] = {
        {{"pos=center"}, false, false, false, "center", std::nullopt},
        {{"main?iconize"}, false, true, true, std::nullopt, std::nullopt},
        {{"sticky&pos=rightbottom(0,0)"}, true, false, true, "rightbottom(0,0)", std::nullopt},
        {{"sticky=off&iconize=false"}, false, false, false, std::nullopt, std::nullopt},
        {{"logo=logo.bmp", "logo=http%3a%2f%2fx%2flogo.png"}, false, false, false, std::nullopt,
         "http://x/logo.png"},
    };
    for (const auto& c : cases) {
        const applied a = apply(c.actions);
        // Each failure is tagged with the case's first action string.
        EXPECT_EQ(a.window.sticky, c.sticky) << c.actions[0];
        EXPECT_EQ(a.window.iconized, c.iconized) << c.actions[0];
        EXPECT_EQ(a.window.layout_changed, c.layout_changed) << c.actions[0];
        EXPECT_EQ(a.window.pos, c.pos) << c.actions[0];
        EXPECT_EQ(a.window.logo, c.logo) << c.actions[0];
        EXPECT_TRUE(a.effects.empty()) << c.actions[0];
    }
}

// "desktop?" targets another window, and "priority=high" is registered under "connect", not
// "load". So no hook runs, and pos stays unset.
TEST(MainWindowRequests, OtherTargetsAndEventsAreNotApplied) {
    qor::start_action_table table;
    table.add_start_action("desktop?show&control=grant", "load");
    table.add_start_action("priority=high", "connect");
    qor::main_window_requests window;
    std::vector<std::string> effects;
    qor::main_action_effects hooks;
    hooks.set_priority = [&effects](const std::string& v) { effects.push_back(v); };
    qor::apply_main_actions(table.main_actions("load"), window, hooks);
    EXPECT_TRUE(effects.empty());
    EXPECT_FALSE(window.pos.has_value());
}

}  // namespace
