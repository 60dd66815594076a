// Brushes: solid and stock fills, pattern tiles counted from the context's
// origin (so two fills side by side continue one pattern), and unknown or
// deleted brushes drawing nothing.

#include <gtest/gtest.h>

#include "platform/wsl/brush.h"

namespace {

using namespace wsl;

constexpr colour red = rgb(255, 0, 0);
constexpr colour blue = rgb(0, 0, 255);
constexpr colour grey = rgb(128, 128, 128);

bitmap filled(int width, int height, colour c) {
    bitmap b(width, height);
    b.fill(c);
    return b;
}

// A 4x4 pattern: red pixel columns 0 and 1, blue columns 2 and 3.
bitmap stripes() {
    bitmap b = filled(4, 4, red);
    dc context(b);
    context.fill_rect({2, 0, 4, 4}, blue);
    return b;
}

TEST(wsl_brush, solid_and_stock_brushes_fill_only_the_rectangle) {
    bitmap target = filled(10, 10, grey);
    const hbrush solid = create_solid_brush(red);
    ASSERT_NE(solid, 0u);
    {
        dc context(target);
        // Rectangles leave out their right and bottom edges: {1, 1, 4, 4} paints x and y from 1 to
        // 3, so (4, 4) stays grey.
        EXPECT_TRUE(fill_rect(context, {1, 1, 4, 4}, solid));
        EXPECT_TRUE(fill_rect(context, {5, 5, 8, 8}, get_stock_brush(WHITE_BRUSH)));
    }
    EXPECT_EQ(target.colour_at(1, 1), red);
    EXPECT_EQ(target.colour_at(3, 3), red);
    EXPECT_EQ(target.colour_at(4, 4), grey);
    EXPECT_EQ(target.colour_at(6, 6), rgb(255, 255, 255));
    EXPECT_EQ(target.colour_at(8, 8), grey);
    EXPECT_TRUE(delete_brush(solid));
}

TEST(wsl_brush, a_pattern_repeats_from_the_context_origin) {
    bitmap target = filled(16, 4, grey);
    // The pattern brush is made from a temporary stripes bitmap, so it must hold its own pixels
    // for the fills below to draw.
    const hbrush pattern = create_pattern_brush(stripes());
    ASSERT_NE(pattern, 0u);
    {
        dc context(target);
        // Two fills starting mid-tile: the stripes continue across both.
        ASSERT_TRUE(fill_rect(context, {1, 0, 7, 4}, pattern));
        ASSERT_TRUE(fill_rect(context, {7, 0, 15, 4}, pattern));
    }
    const struct {
        int x;
        colour expected;
    } cases[] = {{0, grey}, {1, red}, {2, blue}, {3, blue}, {4, red}, {6, blue},
                 {7, blue}, {8, red}, {9, red}, {10, blue}, {14, blue}, {15, grey}};
    for (const auto& c : cases) EXPECT_EQ(target.colour_at(c.x, 2), c.expected) << "x " << c.x;
    EXPECT_TRUE(delete_brush(pattern));
}

TEST(wsl_brush, unknown_deleted_and_stock_handles_are_refused_where_they_must_be) {
    bitmap target = filled(4, 4, grey);
    const hbrush solid = create_solid_brush(red);
    ASSERT_TRUE(delete_brush(solid));
    // A deleted handle cannot be deleted again, a stock brush cannot be deleted at all, stock
    // index 99 gives no brush, and an empty bitmap gives no pattern brush.
    EXPECT_FALSE(delete_brush(solid));
    EXPECT_FALSE(delete_brush(get_stock_brush(WHITE_BRUSH)));
    EXPECT_EQ(get_stock_brush(99), 0u);
    EXPECT_EQ(create_pattern_brush(bitmap{}), 0u);
    {
        dc context(target);
        // Filling with the deleted brush or with handle 0 fails and leaves every pixel grey.
        EXPECT_FALSE(fill_rect(context, {0, 0, 4, 4}, solid));
        EXPECT_FALSE(fill_rect(context, {0, 0, 4, 4}, 0));
    }
    EXPECT_EQ(target.colour_at(2, 2), grey);
}

}  // namespace
