/*
 * Tests the table that parses start-action texts into target, event, key and value, and the named
 * presets that fill such a table for a client or a desk. A text names an optional target before
 * "?", then "&"-separated keys with optional "=" values; "+" decodes to a space and percent
 * escapes are decoded. A text without "?" is filed under "main". The map is keyed target, then
 * event, then key, so a later text for the same three overwrites the value. main_actions reads the
 * main target's keys in a fixed order of its own.
 */
#include "app/start_actions.h"

#include <gtest/gtest.h>

#include "app/start_presets.h"

namespace {

using qor::main_action;
using qor::role;
using qor::start_action_map;
using qor::start_action_table;

TEST(StartActions, ActionTextsNameTargetAndKeys) {
    start_action_table table;
    table.add_start_action("desktop?show&control=grant", "connect");
    table.add_start_action("main?iconize", "load");
    table.add_start_action("pos=center&logo=a%2Bb.bmp", "load");
    table.add_start_action("my+plugin?x=1", "disconnect");
    // Nothing follows the "?", so video gets no entry at all: it is absent from the map and from
    // plugin_targets.
    table.add_start_action("video?", "connect");  // no keys: nothing stored
    const start_action_map expected = {
        {"desktop", {{"connect", {{"show", ""}, {"control", "grant"}}}}},
        {"main", {{"load", {{"iconize", ""}, {"pos", "center"}, {"logo", "a+b.bmp"}}}}},
        {"my plugin", {{"disconnect", {{"x", "1"}}}}},
    };
    EXPECT_EQ(table.all(), expected);
    // plugin_targets lists the targets other than main.
    EXPECT_EQ(table.plugin_targets(), (std::vector<std::string>{"desktop", "my plugin"}));
}

// value returns nullopt when the event or the target was never added, not an empty string.
TEST(StartActions, TheLaterActionForTheSameTargetEventAndKeyWins) {
    start_action_table table;
    table.add_start_action("main?pos=center", "load");
    table.add_start_action("main?pos=lefttop", "load");
    table.add_start_action("main?pos=righttop", "connect");
    EXPECT_EQ(table.value("main", "load", "pos"), "lefttop");
    EXPECT_EQ(table.value("main", "connect", "pos"), "righttop");
    EXPECT_EQ(table.value("main", "join", "pos"), std::nullopt);
    EXPECT_EQ(table.value("audio", "load", "pos"), std::nullopt);
}

// main_actions ignores the order of the text and returns priority, iconize, pos, open_url in its
// own order. It drops the unknown key and keeps iconize even though its value is empty. An event
// with no actions gives an empty list.
TEST(StartActions, MainActionsComeInTheirFixedOrderAndCountEvenWhenEmpty) {
    start_action_table table;
    table.add_start_action("open_url=x&pos=center&unknown=1&iconize&priority=high", "load");
    const std::vector<main_action> expected = {
        {"priority", "high"}, {"iconize", ""}, {"pos", "center"}, {"open_url", "x"}};
    EXPECT_EQ(table.main_actions("load"), expected);
    EXPECT_TRUE(table.main_actions("connect").empty());
}

// Only values containing an "f" switch off, as "false" and "off" do. Empty, "1" and "true" all
// count as on.
TEST(StartActions, SwitchValuesAreOnUnlessTheyHoldAnF) {
    EXPECT_TRUE(qor::action_switches_on(""));
    EXPECT_TRUE(qor::action_switches_on("1"));
    EXPECT_TRUE(qor::action_switches_on("true"));
    EXPECT_FALSE(qor::action_switches_on("false"));
    EXPECT_FALSE(qor::action_switches_on("off"));
}

// Each expected map is built in layers. with merges keys into one target and event. grant adds
// control and show on desktop connect. streams adds main load placement plus stream keys for video
// and audio. view adds desktop view. Every preset starts from iconize: iconize on load, and
// iconize with manual expand on connect.
TEST(StartPresets, EachPresetAddsItsActionsPerRole) {
    const start_action_map iconize = {
        {"main",
         {{"load", {{"iconize", ""}}}, {"connect", {{"iconize", ""}, {"expand", "manual"}}}}}};
    const auto with = [](start_action_map map, const std::string& target, const std::string& event,
                         const qor::action_keys& keys) {
        for (const auto& [key, value] : keys) map[target][event][key] = value;
        return map;
    };
    const auto grant = [&](start_action_map m) {
        return with(m, "desktop", "connect", {{"show", ""}, {"control", "grant"}});
    };
    const auto streams = [&](start_action_map m) {
        m = with(m, "main", "load", {{"sticky", ""}, {"pos", "rightbottom(0,0)"}});
        m = with(m, "video", "connect", {{"stream", ""}});
        return with(m, "audio", "connect", {{"stream", ""}});
    };
    const auto view = [&](start_action_map m) {
        return with(m, "desktop", "connect", {{"view", ""}});
    };

    const struct {
        const char* preset;
        role r;
        start_action_map expected;
    } cases[] = {
        {"marrowind", role::client, grant(iconize)},
        {"marrowind", role::desk, iconize},
        {"marrowindSHOW", role::client, view(iconize)},
        {"marrowindSHOW", role::desk, grant(iconize)},
        {"quillstone", role::client, streams(grant(iconize))},
        {"quillstone", role::desk, streams(iconize)},
        {"quillstoneSHOW", role::client, streams(view(iconize))},
        {"quillstoneSHOW", role::desk, streams(grant(iconize))},
    };
    for (const auto& c : cases) {
        start_action_table table;
        EXPECT_TRUE(qor::add_preset_actions(table, c.r, c.preset));
        EXPECT_EQ(table.all(), c.expected)
            << c.preset << (c.r == role::client ? " client" : " desk");
    }
}

// Preset names must match exactly. A change of case, a lowercase suffix or a trailing space makes
// add_preset_actions return false and leave the table empty.
TEST(StartPresets, UnknownNamesAddNothing) {
    for (const char* name : {"", "MARROWIND", "marrowindshow", "quillstone ", "other"}) {
        start_action_table table;
        EXPECT_FALSE(qor::add_preset_actions(table, role::client, name)) << name;
        EXPECT_TRUE(table.all().empty()) << name;
    }
}

}  // namespace
