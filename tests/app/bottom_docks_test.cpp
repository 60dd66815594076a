// The plugins' bottom docks in the headless backend: "allocate-bottom-dock"
// records a dock, the layout tells connected plugins their docks' places
// (plugins from the last name to the first, docks by handle), hides the
// docks of unconnected plugins and gives the dock area the total height.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/plugin_window_commands.h"
#include "app/plugin_window_effects.h"
#include "platform/wsl/font.h"
#include "platform/wsl/wsl.h"
#include "plugins/host/plugin_events.h"
#include "tests/wsl/wsl_test_support.h"

namespace {

// Drives the bottom-dock commands end to end on real headless windows. The fixture builds a
// 300x400 main popup, a dock area child moved to (10,100) with size 200x30, and four 50x50 child
// windows to use as docks. allocate feeds one "allocate-bottom-dock" command through
// plugin_window_commands and applies each window command it queued to plugin_window_effects. The
// effects' hooks answer whether a plugin is connected from connected_, decode each placement
// packet into placed_ and count status changes. The tests then call lay_out and compare the
// decoded placements, the windows' visibility and the area's height with values built from the
// same unit-to-pixel conversion.
struct placed {
    std::string plugin;
    std::int32_t parent, window, x, y, width, height;
    bool operator==(const placed&) const = default;
};

// Printed by gtest when a comparison of placements fails; parent is left out.
std::ostream& operator<<(std::ostream& out, const placed& p) {
    return out << p.plugin << " " << p.window << " at " << p.x << "," << p.y << " " << p.width << "x" << p.height;
}

class BottomDocks : public ::testing::Test {
protected:
    void SetUp() override {
        class_name_ = wsl_test::unique_class_name("bottom_docks");
        wsl::register_class(class_name_, [](wsl::hwnd w, std::uint32_t m, wsl::wparam wp, wsl::lparam l) {
            return wsl::def_window_proc(w, m, wp, l);
        });
        main_ = wsl_test::create_at(class_name_, {0, 0, 300, 400}, wsl::WS_POPUP | wsl::WS_VISIBLE);
        area_ = wsl_test::create(class_name_, main_, wsl::WS_CHILD | wsl::WS_VISIBLE, qor::bottom_docks::dock_area_id);
        ASSERT_TRUE(wsl::move_window(area_, 10, 100, 200, 30, false));
        for (wsl::hwnd& dock : docks_) {
            dock = wsl_test::create_at(class_name_, {0, 0, 50, 50}, wsl::WS_CHILD | wsl::WS_VISIBLE, main_);
            ASSERT_NE(dock, 0u);
        }
    }
    void TearDown() override {
        wsl::destroy_window(main_);
        wsl_test::pump();
        wsl::unregister_class(class_name_);
    }

    int allocate(const std::string& plugin, wsl::hwnd window, std::int32_t units) {
        // make_event puts a name before the fields; popping that name leaves just the window
        // handle and the unit count as the command's argument bytes.
        std::string args = qor::make_event("x", static_cast<std::int32_t>(window), units);
        mirn::pop<std::string>(args);
        const int answer = commands_.run(plugin, "allocate-bottom-dock", args);
        // Applies each queued window command against the main window; the dock heights checked
        // later come from this step.
        for (const qor::window_command& command : commands_.take()) effects_.apply(command, main_);
        return answer;
    }

    // Converts a height in dialog units to pixels through a rectangle whose only nonzero edge is
    // the bottom.
    static int pixels(int units) { return wsl::dialog_units_to_pixels({0, 0, 0, units}).bottom; }

    std::string class_name_;
    wsl::hwnd main_ = 0, area_ = 0;
    wsl::hwnd docks_[4] = {};
    // gamma is left out, so its dock has to be hidden on layout.
    std::set<std::string> connected_{"alpha", "beta"};
    std::vector<placed> placed_;
    int status_changes_ = 0;
    std::vector<std::string> lines_;
    qor::plugin_window_commands commands_{[](const std::string&) { return 0u; }, [] {}};
    qor::plugin_window_effects effects_{
        [this](const std::string& line) { lines_.push_back(line); },
        qor::dock_hooks{[this](const std::string& plugin) { return connected_.count(plugin) != 0; },
                        [this](const std::string& plugin, const std::string& packet) {
                            std::string p = packet;
                            EXPECT_EQ(mirn::pop<std::string>(p), "bottom-dock");
                            // Fields are popped in the packet's order: parent, window, x, y, width
                            // and height.
                            placed entry{plugin, 0, 0, 0, 0, 0, 0};
                            for (std::int32_t* field : {&entry.parent, &entry.window, &entry.x, &entry.y,
                                                        &entry.width, &entry.height})
                                *field = mirn::pop<std::int32_t>(p);
                            placed_.push_back(entry);
                        },
                        [this] { ++status_changes_; }}};
};

TEST_F(BottomDocks, ConnectedPluginsAreStackedAndTheOthersHidden) {
    EXPECT_EQ(allocate("alpha", docks_[1], 20), 0);
    EXPECT_EQ(allocate("alpha", docks_[0], 10), 0);
    EXPECT_EQ(allocate("gamma", docks_[2], 30), 0);
    EXPECT_EQ(allocate("beta", docks_[3], 16), 0);
    EXPECT_EQ(effects_.docks().height_of(docks_[0]), pixels(10));

    // Drops what the allocations produced, so only the packets and status changes of lay_out are
    // checked.
    placed_.clear();
    status_changes_ = 0;
    ASSERT_TRUE(effects_.docks().lay_out(main_));
    // x and width come from the area at x 10 with width 200; each dock's top is the area's top of
    // 100, plus the docks above it, plus 2.
    const auto at = [&](const char* plugin, wsl::hwnd window, int offset, int units) {
        return placed{plugin, static_cast<std::int32_t>(main_), static_cast<std::int32_t>(window), 10,
                      100 + offset + 2, 200, pixels(units)};
    };
    // Each dock takes its pixel height plus a 5-pixel gap: beta's 16 units come first, then
    // alpha's docks by handle, the 10-unit one before the 20-unit one.
    const int after_beta = pixels(16) + 5;
    const int after_first = after_beta + pixels(10) + 5;
    // "gamma" comes first by name but has no connected instance.
    EXPECT_EQ(placed_, (std::vector<placed>{at("beta", docks_[3], 0, 16), at("alpha", docks_[0], after_beta, 10),
                                            at("alpha", docks_[1], after_first, 20)}));
    EXPECT_FALSE(wsl::is_window_visible(docks_[2]));
    EXPECT_TRUE(wsl::is_window_visible(docks_[0]));
    wsl::rect area;
    ASSERT_TRUE(wsl::get_client_rect(area_, area));
    EXPECT_EQ(area.height(), after_first + pixels(20) + 5) << "the area takes the docks' height";
    EXPECT_EQ(status_changes_, 0) << "the area had that height already from the last allocation";

    // With beta disconnected and alpha's 20-unit dock destroyed, only alpha's first dock remains,
    // at offset 0, and the smaller area height counts as one status change.
    connected_.erase("beta");
    wsl::destroy_window(docks_[1]);
    placed_.clear();
    ASSERT_TRUE(effects_.docks().lay_out(main_));
    EXPECT_EQ(placed_, (std::vector<placed>{at("alpha", docks_[0], 0, 10)})) << "the destroyed dock is forgotten";
    EXPECT_EQ(effects_.docks().height_of(docks_[1]), std::nullopt);
    EXPECT_FALSE(wsl::is_window_visible(docks_[3]));
    EXPECT_EQ(status_changes_, 1);
    EXPECT_TRUE(lines_.empty());
}

TEST_F(BottomDocks, BadWindowsAndPacketsChangeNothing) {
    // A handle that names no window is logged and not recorded.
    EXPECT_EQ(allocate("alpha", 999999, 10), 0);
    EXPECT_EQ(lines_, std::vector<std::string>{"allocate-bottom-dock of plugin alpha ignored: window 999999 does not exist"});
    EXPECT_EQ(effects_.docks().height_of(999999), std::nullopt);
    // This packet carries the window but no unit count; run throws and queues no window command.
    std::string short_packet = qor::make_event("x", static_cast<std::int32_t>(docks_[0]));
    mirn::pop<std::string>(short_packet);
    EXPECT_THROW(commands_.run("alpha", "allocate-bottom-dock", short_packet), mirn::exception);
    EXPECT_TRUE(commands_.take().empty());
    EXPECT_TRUE(placed_.empty());
}

}  // namespace
