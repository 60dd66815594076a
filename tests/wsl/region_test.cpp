// Regions: set operations, offsets, point tests and regions from masks.

#include <gtest/gtest.h>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/region.h"

namespace {

using namespace wsl;

// The pixels of a region in a small grid, row by row ('#' set).
std::string picture(const region& r, int width, int height) {
    // Row by row, '#' for a contained pixel and '.' otherwise, '\n' after each row; a region
    // rect{0, 0, 2, 1} in a 3x2 grid gives "##.\n...\n".
    std::string rows;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) rows += r.contains({x, y}) ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

TEST(wsl_region, set_operations_give_the_expected_pixels) {
    // a is x 0..3, y 0..2 (12 pixels), b is x 2..5, y 1..3 (12 pixels); they share 4 pixels, so
    // the union has 12 + 12 - 4 = 20 and each difference 8.
    const region a(rect{0, 0, 4, 3});
    const region b(rect{2, 1, 6, 4});
    struct op_case {
        const char* name;
        region result;
        const char* expected;
        long long area;
    };
    // Each case starts from a copy of a or b, so the operations do not change the const regions
    // the other cases use.
    const op_case cases[] = {
        {"union", region(a).unite(b), "####..\n######\n######\n..####\n", 20},
        {"intersect", region(a).intersect(b), "......\n..##..\n..##..\n......\n", 4},
        {"a minus b", region(a).subtract(b), "####..\n##....\n##....\n......\n", 8},
        {"b minus a", region(b).subtract(a), "......\n....##\n....##\n..####\n", 8},
        {"offset", region(a).offset(2, 1), "......\n..####\n..####\n..####\n", 12},
        {"empty intersect", region(a).intersect(rect{10, 10, 12, 12}), "......\n......\n......\n......\n", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picture(c.result, 6, 4), c.expected) << c.name;
        EXPECT_EQ(c.result.area(), c.area) << c.name;
        // The rectangles of every result must be pairwise disjoint, so no pixel is counted twice.
        for (std::size_t i = 0; i < c.result.rects().size(); ++i) {
            for (std::size_t j = i + 1; j < c.result.rects().size(); ++j) {
                EXPECT_TRUE(c.result.rects()[i].intersect(c.result.rects()[j]).empty()) << c.name;
            }
        }
    }
}

TEST(wsl_region, same_pixels_ignores_how_they_are_split_and_bounds_cover_them) {
    region split;
    // Two 2x2 squares side by side, both two rows high, join into a single 4x2 rectangle.
    split.unite(rect{0, 0, 2, 2}).unite(rect{2, 0, 4, 2});
    EXPECT_TRUE(split.same_pixels(region(rect{0, 0, 4, 2})));
    EXPECT_FALSE(split.same_pixels(region(rect{0, 0, 4, 3})));
    EXPECT_EQ(split.rects().size(), 1u) << "neighbours of one height merge";
    region holed(rect{0, 0, 10, 10});
    holed.subtract(rect{3, 3, 6, 6});
    // Bounds still cover the whole 10x10 square around the 3x3 hole.
    EXPECT_EQ(holed.bounds(), (rect{0, 0, 10, 10}));
    EXPECT_FALSE(holed.contains({4, 4}));
    EXPECT_TRUE(holed.contains({2, 4}));
    EXPECT_TRUE(region().empty());
    // A rectangle of zero width is empty.
    EXPECT_TRUE(region(rect{5, 5, 5, 9}).empty());
}

TEST(wsl_region, regions_from_a_mask_and_from_a_key_colour) {
    // A 5x3 bitmap: a transparent corner pixel and a magenta (key) run.
    bitmap picture_bits(5, 3);
    picture_bits.fill(rgb(10, 20, 30));
    // Pixel (0,0) gets colour 0 and alpha 0, which from_mask leaves out.
    picture_bits.set_pixel(0, 0, 0, 0);
    for (int x = 1; x < 4; ++x) picture_bits.set_pixel(x, 2, rgb(255, 0, 255));
    const region from_alpha = region::from_mask(picture_bits);
    EXPECT_EQ(picture(from_alpha, 5, 3), ".####\n#####\n#####\n");
    // The key region drops the three magenta pixels of the bottom row but keeps (0,0).
    const region from_key = region::from_key_colour(picture_bits, rgb(255, 0, 255));
    EXPECT_EQ(picture(from_key, 5, 3), "#####\n#####\n#...#\n")
        << "a transparent pixel has colour 0, not the key";
    // An empty bitmap gives an empty region.
    EXPECT_TRUE(region::from_mask(bitmap()).empty());
}

}  // namespace
