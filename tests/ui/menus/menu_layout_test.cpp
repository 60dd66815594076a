// The menu model and where its items lie: rows by kind, the width from the
// widest text, hit tests, keyboard stepping over separators and disabled
// items, popups kept on the screen, and radio checks.

#include <gtest/gtest.h>

#include "sample_menu.h"
#include "ui/menus/menu_layout.h"

namespace {

using namespace qor::ui;

// Every character 7 pixels wide, lines 13 pixels high.
wsl::size fixed_measure(std::string_view text) { return {static_cast<int>(text.size()) * 7, 13}; }

using menu_test::sample_menu;

// The sample menu plus this item gives six rows: command, separator, disabled command, sub-menu,
// command, and the long entry.
TEST(MenuLayout, RowsFollowTheItemKindsAndTheWidestText) {
    menu m = sample_menu();
    m.add_item(4, "A rather long entry");
    const menu_layout layout = layout_menu(m, fixed_measure);
    const int row = 13 + 2 * menu_text_padding;  // 25, above the minimum
    // "A rather long entry" has 19 characters at 7 pixels each, so 133 pixels of text. The check
    // gutter, the arrow gutter and a frame on each side are added to that.
    const int width = menu_check_gutter + 19 * 7 + menu_arrow_gutter + 2 * menu_frame;
    ASSERT_EQ(layout.rows.size(), 6u);
    // Rows run from frame to width minus frame, with the right and bottom edges exclusive. The
    // separator row is 7 high, so every row after it is shifted down by 7.
    const std::vector<wsl::rect> expected = {
        {menu_frame, menu_frame, width - menu_frame, menu_frame + row},
        {menu_frame, menu_frame + row, width - menu_frame, menu_frame + row + menu_separator_height},
        {menu_frame, menu_frame + row + 7, width - menu_frame, menu_frame + 2 * row + 7},
        {menu_frame, menu_frame + 2 * row + 7, width - menu_frame, menu_frame + 3 * row + 7},
        {menu_frame, menu_frame + 3 * row + 7, width - menu_frame, menu_frame + 4 * row + 7},
        {menu_frame, menu_frame + 4 * row + 7, width - menu_frame, menu_frame + 5 * row + 7},
    };
    EXPECT_EQ(layout.rows, expected);
    // The height is five text rows of 25, one separator of 7, and a frame at the top and bottom.
    EXPECT_EQ(layout.size, (wsl::size{width, 5 * row + 7 + 2 * menu_frame}));
}

TEST(MenuLayout, NarrowMenusKeepTheMinimumWidthAndRowHeight) {
    menu m;
    m.add_item(1, "A");
    // Text measured at 5 by 4 is below both minimums, so the width and the row height are clamped
    // up to them.
    const menu_layout layout = layout_menu(m, [](std::string_view) { return wsl::size{5, 4}; });
    EXPECT_EQ(layout.size, (wsl::size{menu_min_width, menu_min_row_height + 2 * menu_frame}));
}

TEST(MenuLayout, HitTestFindsTheRowUnderThePoint) {
    const menu_layout layout = layout_menu(sample_menu(), fixed_measure);
    struct probe { wsl::point p; int item; };
    // With rows 25 high, menu_frame + 24 is the first row's last line and menu_frame + 25 starts
    // the separator. The disabled row starts at 25 + 7 = 32 below the frame. A row's right edge is
    // exclusive, so x = size.cx - frame misses.
    const probe probes[] = {
        {{0, 0}, -1},                                      // the frame
        {{menu_frame, menu_frame}, 0},                     // first pixel of the first row
        {{50, menu_frame + 24}, 0},                        // its last line
        {{50, menu_frame + 25}, 1},                        // the separator
        {{50, menu_frame + 32}, 2},                        // the disabled item
        {{layout.size.cx - menu_frame, 40}, -1},           // right frame
        {{50, layout.size.cy - menu_frame - 1}, 4},        // last row
        {{50, layout.size.cy}, -1},                        // below the popup
        {{-5, 40}, -1},                                    // left of it
    };
    // The hit test returns separators and disabled items too; only points on the frame or outside
    // the popup give -1.
    for (const probe& p : probes)
        EXPECT_EQ(menu_item_at(layout, p.p), p.item) << p.p.x << "," << p.p.y;
}

TEST(MenuLayout, KeyboardSteppingSkipsSeparatorsAndDisabledItemsAndWraps) {
    const menu m = sample_menu();
    struct step { int from; int direction; int to; };
    // Sample indexes: 0 command, 1 separator, 2 disabled, 3 sub-menu, 4 command. From -1, forward
    // gives 0 and backward gives 4. Forward from 0 skips 1 and 2 to reach 3, and both ends wrap.
    const step steps[] = {
        {-1, 1, 0}, {0, 1, 3}, {3, 1, 4}, {4, 1, 0},
        {-1, -1, 4}, {0, -1, 4}, {4, -1, 3}, {3, -1, 0},
    };
    for (const step& s : steps) EXPECT_EQ(next_selectable(m, s.from, s.direction), s.to) << s.from << " " << s.direction;
    menu nothing;
    // A separator and a disabled item leave nothing selectable, so the result is -1, as for an
    // empty menu.
    nothing.add_separator().add_item(9, "off", false, true);
    EXPECT_EQ(next_selectable(nothing, -1, 1), -1);
    EXPECT_EQ(next_selectable(menu{}, -1, 1), -1);
}

TEST(MenuLayout, PopupsStayOnTheScreen) {
    const wsl::rect screen{0, 0, 800, 600};
    struct placement { wsl::point at; wsl::size size; wsl::point expected; };
    // At x 700, 700 + 150 > 800 moves the popup left to 650. At y 500, 500 + 200 > 600 moves it up
    // to 400. The corner case does both.
    const placement cases[] = {
        {{100, 100}, {150, 200}, {100, 100}},
        {{700, 100}, {150, 200}, {650, 100}},
        {{100, 500}, {150, 200}, {100, 400}},
        {{790, 590}, {150, 200}, {650, 400}},
        {{10, 10}, {900, 700}, {0, 0}},  // larger than the screen: its top-left shows
    };
    for (const placement& c : cases) EXPECT_EQ(place_popup(c.at, c.size, screen), c.expected);
}

TEST(MenuModel, RadioChecksReachSubMenusAndKeepOtherIds) {
    menu m = sample_menu();
    // Id 1231 lies outside 230..330, so check_radio must leave this item's checked flag as it is.
    m.add_item(231 + 1000, "outside the range", true);  // item 5
    // Ids 230 and 231 live only in the sub-menu at item 3, so check_radio has to search sub-menus.
    // It unchecks 230 because that id is in the range.
    ASSERT_TRUE(m.check_radio(230, 330, 231));
    const menu& sub = *m.items()[3].sub;
    EXPECT_FALSE(sub.items()[0].checked);
    EXPECT_TRUE(sub.items()[1].checked);
    EXPECT_TRUE(m.items()[5].checked);
    // 299 is in the range but no item has it. The call reports false and the earlier check on 231
    // stays.
    EXPECT_FALSE(m.check_radio(230, 330, 299));
    EXPECT_TRUE(sub.items()[1].checked);
}

}  // namespace
