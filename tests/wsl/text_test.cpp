// Text through pango: the dialog font's base units, extents and the
// draw_text formats.

#include <gtest/gtest.h>

#include "platform/wsl/dc.h"
#include "platform/wsl/font.h"

namespace {

using namespace wsl;

// The columns and rows holding dark (text) pixels in a white bitmap.
rect ink_box(const bitmap& b) {
    // Starts from a default rect, which the tests expect to stay empty when no pixel is dark; each
    // dark pixel widens it by the 1x1 rectangle at that pixel.
    rect box;
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            const colour c = b.colour_at(x, y);
            // A pixel counts as ink only when all three channels are below 128, so a blue
            // background such as rgb(0, 0, 255) never counts, nor does a pale anti-aliased edge.
            if (red_of(c) < 128 && green_of(c) < 128 && blue_of(c) < 128) box = box.bounds_with({x, y, x + 1, y + 1});
        }
    }
    return box;
}

TEST(wsl_text, the_dialog_font_gives_base_units_of_six_by_thirteen) {
    EXPECT_EQ(dialog_font().family, "DejaVu Sans Condensed");
    EXPECT_EQ(dialog_font().points, 8.0);
    EXPECT_EQ(dialog_base_units(), (size{6, 13}));
    // Dialog units: x * 6 / 4, y * 13 / 8.
    EXPECT_EQ(dialog_units_to_pixels({0, 0, 4, 8}), (rect{0, 0, 6, 13}));
    // Each coordinate is scaled on its own and truncated: 103 * 6 / 4 = 154, 1 * 13 / 8 = 1, 170 *
    // 6 / 4 = 255 and 58 * 13 / 8 = 94, with no rounding up.
    EXPECT_EQ(dialog_units_to_pixels({103, 1, 170, 58}), (rect{154, 1, 255, 94}));
}

TEST(wsl_text, extents_grow_with_the_text_and_the_font) {
    const size one = text_extent(dialog_font(), "M");
    const size three = text_extent(dialog_font(), "MMM");
    EXPECT_EQ(three.cy, one.cy);
    // Three glyphs may differ from three single widths by one pixel either way, which allows for
    // fractional advances being rounded.
    EXPECT_GE(three.cx, 3 * one.cx - 1);
    EXPECT_LE(three.cx, 3 * one.cx + 1);
    font_spec big = dialog_font();
    big.points = 16;
    // Doubling the size from 8 to 16 points must raise the line height by more than half.
    EXPECT_GT(text_extent(big, "M").cy, one.cy * 3 / 2);
    font_spec bold = dialog_font();
    bold.bold = true;
    EXPECT_GT(text_extent(bold, "MMMMMMMMMM").cx, text_extent(dialog_font(), "MMMMMMMMMM").cx);
    EXPECT_EQ(text_extent(dialog_font(), "").cx, 0);
}

TEST(wsl_text, draw_text_places_text_by_its_format) {
    const size extent = text_extent(dialog_font(), "Hello");
    struct format_case {
        const char* name;
        std::uint32_t format;
        int expected_left;  // where the ink starts, within a pixel or two
        int expected_top_min, expected_top_max;
    };
    const int width = 200, height = 60;
    // The expected left edges come from the measured extent; if "Hello" were 30 pixels wide,
    // centred text would start at (200 - 30) / 2 = 85 and right-aligned text at 170. The top
    // ranges allow up to four pixels between the line box and the first dark row.
    const format_case cases[] = {
        {"left top", DT_SINGLELINE, 0, 0, 4},
        {"centred", DT_SINGLELINE | DT_CENTER, (width - extent.cx) / 2, 0, 4},
        {"right", DT_SINGLELINE | DT_RIGHT, width - extent.cx, 0, 4},
        {"vertically centred", DT_SINGLELINE | DT_VCENTER, 0, (height - extent.cy) / 2, (height - extent.cy) / 2 + 4},
        {"bottom", DT_SINGLELINE | DT_BOTTOM, 0, height - extent.cy, height - extent.cy + 4},
    };
    for (const auto& c : cases) {
        // A fresh white bitmap per case, so ink from an earlier case cannot enter this box.
        bitmap target(width, height);
        target.fill(rgb(255, 255, 255));
        {
            dc context(target);
            rect r{0, 0, width, height};
            // Transparent mode, so only glyph pixels change the white bitmap.
            context.set_bk_mode(TRANSPARENT);
            // draw_text returns the height of the drawn text, here one line.
            EXPECT_EQ(context.draw_text("Hello", r, c.format), extent.cy) << c.name;
        }
        const rect ink = ink_box(target);
        // Stops this case when nothing was drawn, since the position checks would mean nothing.
        ASSERT_FALSE(ink.empty()) << c.name;
        EXPECT_NEAR(ink.left, c.expected_left, 2) << c.name;
        EXPECT_GE(ink.top, c.expected_top_min) << c.name;
        EXPECT_LE(ink.top, c.expected_top_max) << c.name;
    }
}

TEST(wsl_text, calcrect_measures_wrapping_and_prefixes) {
    // DT_CALCRECT only measures, so a 1x1 target suffices.
    bitmap scratch(1, 1);
    dc context(scratch);
    // An empty rect at (10, 20); DT_CALCRECT widens it to the measured text.
    rect line{10, 20, 10, 20};
    const int height = context.draw_text("&Save", line, DT_CALCRECT | DT_SINGLELINE);
    // The "&" marks a prefix and is not measured, so "&Save" is as wide as "Save".
    EXPECT_EQ(line.width(), text_extent(dialog_font(), "Save").cx) << "the prefix takes no room";
    EXPECT_EQ(line.height(), height);
    rect literal{0, 0, 0, 0};
    context.draw_text("&Save", literal, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(literal.width(), text_extent(dialog_font(), "&Save").cx);
    rect wrapped{0, 0, 60, 0};
    context.draw_text("several words that cannot fit on one short line", wrapped,
                      DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(wrapped.width(), 60) << "wrapping keeps the width";
    // The text has to wrap onto at least three lines of the single-line height.
    EXPECT_GE(wrapped.height(), 3 * height);
}

TEST(wsl_text, opaque_text_fills_its_background_and_clipping_cuts_it) {
    bitmap target(100, 30);
    target.fill(rgb(255, 255, 255));
    {
        dc context(target);
        // No mode is set before the first draw, so it runs in the default opaque mode and fills
        // its rectangle with this blue.
        context.set_bk_colour(rgb(0, 0, 255));
        rect r{0, 0, 100, 30};
        context.draw_text("Wide text here", r, DT_SINGLELINE);
        // A 10x10 rectangle in the bottom-left corner; the second text is clipped to it.
        rect cut{0, 20, 10, 30};
        context.set_bk_mode(TRANSPARENT);
        context.draw_text("XXXXXXXX", cut, DT_SINGLELINE);
    }
    EXPECT_EQ(target.colour_at(1, 1), rgb(0, 0, 255)) << "opaque mode paints the background";
    // Rows 20 to 29 are copied into their own bitmap so that ink_box sees only the area of the
    // clipped text.
    bitmap lower(100, 10);
    {
        dc copy(lower);
        copy.blit(lower.bounds(), target, {0, 20});
    }
    const rect ink = ink_box(lower);
    EXPECT_FALSE(ink.empty()) << "the clipped text shows inside its rectangle";
    EXPECT_LE(ink.right, 10) << "and is cut at its edge";
}

}  // namespace
