// Drawing through device contexts on off-screen bitmaps: fills, clipping,
// transforms, saved states and each kind of blit, checked by pixel colours.

#include <gtest/gtest.h>

#include "platform/wsl/dc.h"

namespace {

using namespace wsl;

constexpr colour red = rgb(255, 0, 0);
constexpr colour green = rgb(0, 255, 0);
constexpr colour blue = rgb(0, 0, 255);
constexpr colour white = rgb(255, 255, 255);

bitmap filled(int width, int height, colour c) {
    bitmap b(width, height);
    b.fill(c);
    return b;
}

// Left half red, right half blue.
bitmap halves(int width, int height) {
    bitmap b = filled(width, height, red);
    dc context(b);
    context.fill_rect({width / 2, 0, width, height}, blue);
    return b;
}

TEST(wsl_dc, fills_frames_and_lines_land_on_the_right_pixels) {
    bitmap target = filled(20, 20, white);
    {
        dc context(target);
        // {2, 2, 5, 5} covers x and y from 2 to 4, so (5, 5) stays white.
        context.fill_rect({2, 2, 5, 5}, red);
        // A frame draws only the one-pixel border of {10, 10, 15, 15}, on x and y 10 and 14.
        context.frame_rect({10, 10, 15, 15}, blue);
        context.set_pen(green);
        context.move_to({0, 18});
        // The line is one pixel thick along y = 18; the rows above and below stay white.
        context.line_to({20, 18});
    }
    EXPECT_EQ(target.colour_at(2, 2), red);
    EXPECT_EQ(target.colour_at(4, 4), red);
    EXPECT_EQ(target.colour_at(5, 5), white) << "right and bottom edges are outside";
    EXPECT_EQ(target.colour_at(10, 12), blue);
    EXPECT_EQ(target.colour_at(14, 14), blue);
    EXPECT_EQ(target.colour_at(12, 12), white) << "a frame is one pixel wide";
    EXPECT_EQ(target.colour_at(7, 18), green);
    EXPECT_EQ(target.colour_at(7, 17), white);
    EXPECT_EQ(target.colour_at(7, 19), white);
}

TEST(wsl_dc, clipping_limits_every_drawing_and_save_restore_brings_it_back) {
    bitmap target = filled(10, 10, white);
    {
        dc context(target);
        // save_dc returns a level that restore_dc takes back; the clip set after it is in force
        // only until the restore.
        const int level = context.save_dc();
        context.intersect_clip_rect({0, 0, 6, 10});
        // The clip becomes x 0 to 5 minus the 2 to 3 square, so the red fill leaves (3, 3) and
        // every column from 6 on white.
        context.exclude_clip_rect({2, 2, 4, 4});
        context.fill_rect({0, 0, 10, 10}, red);
        EXPECT_TRUE(context.restore_dc(level));
        EXPECT_FALSE(context.restore_dc(level)) << "that level is gone";
        context.fill_rect({8, 8, 10, 10}, blue);
        // Selecting a clip region replaces the clip, so the green fill reaches only (0, 9), and
        // (1, 9) keeps the earlier red.
        context.select_clip_region(region(rect{0, 9, 1, 10}));
        context.fill_rect({0, 0, 10, 10}, green);
    }
    EXPECT_EQ(target.colour_at(0, 0), red);
    EXPECT_EQ(target.colour_at(5, 5), red);
    EXPECT_EQ(target.colour_at(3, 3), white) << "excluded";
    EXPECT_EQ(target.colour_at(7, 5), white) << "outside the intersection";
    EXPECT_EQ(target.colour_at(9, 9), blue) << "the clip was restored";
    EXPECT_EQ(target.colour_at(0, 9), green);
    EXPECT_EQ(target.colour_at(1, 9), red);
}

TEST(wsl_dc, world_transforms_move_scale_and_mirror_drawing) {
    struct transform_case {
        const char* name;
        xform transform;
        point inside, outside;
    };
    // The first and fourth values scale x and y and the last two translate: scaling by 3 makes the
    // 2 by 2 square 6 by 6, and -1 with 20 maps x 0 to 2 onto 18 to 20.
    const transform_case cases[] = {
        {"translate", {1, 0, 0, 1, 10, 5}, {11, 6}, {1, 1}},
        {"scale", {3, 0, 0, 3, 0, 0}, {5, 5}, {7, 1}},
        {"mirror", {-1, 0, 0, 1, 20, 0}, {18, 1}, {1, 1}},
    };
    for (const auto& c : cases) {
        bitmap target = filled(20, 20, white);
        {
            dc context(target);
            context.set_world_transform(c.transform);
            // Reading the transform back must give the values set.
            EXPECT_EQ(context.world_transform(), c.transform);
            context.fill_rect({0, 0, 2, 2}, red);
        }
        EXPECT_EQ(target.colour_at(c.inside.x, c.inside.y), red) << c.name;
        EXPECT_EQ(target.colour_at(c.outside.x, c.outside.y), white) << c.name;
    }
}

TEST(wsl_dc, blits_copy_stretch_tile_mask_and_blend) {
    // 4 by 4 source with columns 0 and 1 red and columns 2 and 3 blue.
    const bitmap source = halves(4, 4);  // red | blue
    bitmap mask(4, 4);                    // only the left column set
    // The mask is colour 0 with alpha 255 in column 0 only; the rest of the mask bitmap keeps
    // alpha 0.
    for (int y = 0; y < 4; ++y) mask.set_pixel(0, y, 0, 255);
    bitmap half_alpha(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) half_alpha.set_pixel(x, y, blue, 128);
    }
    bitmap transparent(4, 4);  // alpha 0 everywhere

    struct blit_case {
        const char* name;
        std::function<void(dc&)> draw;
        std::vector<std::pair<point, colour>> expected;
    };
    const blit_case cases[] = {
        {"plain", [&](dc& c) { c.blit({10, 10, 14, 14}, source, {0, 0}); },
         {{{10, 10}, red}, {{13, 13}, blue}, {{14, 14}, white}, {{9, 9}, white}}},
        {"plain from an offset", [&](dc& c) { c.blit({0, 0, 2, 2}, source, {2, 0}); },
         {{{0, 0}, blue}, {{1, 1}, blue}, {{2, 0}, white}}},
        {"stretched halftone", [&](dc& c) { c.stretch_blit({0, 0, 16, 8}, source, {0, 0, 4, 4}, HALFTONE); },
         {{{1, 1}, red}, {{14, 6}, blue}, {{16, 6}, white}}},
        {"stretched pixels", [&](dc& c) { c.stretch_blit({0, 0, 8, 8}, source, {0, 0, 4, 4}, COLORONCOLOR); },
         {{{3, 3}, red}, {{4, 3}, blue}}},
        {"stretched part", [&](dc& c) { c.stretch_blit({0, 0, 8, 8}, source, {2, 0, 4, 4}); },
         {{{0, 0}, blue}, {{7, 7}, blue}}},
        {"tiled", [&](dc& c) { c.tile_blit({0, 0, 12, 2}, source, {1, 0, 3, 1}); },
         {{{0, 0}, red}, {{1, 0}, blue}, {{2, 0}, red}, {{3, 0}, blue}, {{10, 1}, red}, {{12, 0}, white}}},
        {"masked", [&](dc& c) { c.masked_blit({0, 0, 4, 4}, source, {0, 0}, mask, {0, 0}); },
         {{{0, 0}, red}, {{0, 3}, red}, {{1, 0}, white}, {{3, 3}, white}}},
        {"alpha", [&](dc& c) { c.alpha_blit({0, 0, 4, 4}, half_alpha, {0, 0, 4, 4}); },
         {{{0, 0}, rgb(127, 127, 255)}}},
        {"alpha constant", [&](dc& c) { c.alpha_blit({0, 0, 4, 4}, source, {0, 0, 4, 4}, 0); },
         {{{0, 0}, white}}},
        {"alpha transparent", [&](dc& c) { c.alpha_blit({0, 0, 4, 4}, transparent, {0, 0, 4, 4}); },
         {{{0, 0}, white}}},
    };
    for (const auto& c : cases) {
        bitmap target = filled(20, 20, white);
        {
            dc context(target);
            c.draw(context);
        }
        for (const auto& [at, expected] : c.expected) {
            const colour got = target.colour_at(at.x, at.y);
            // Blending rounds by one step either way.
            const auto near = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
            EXPECT_TRUE(near(red_of(got), red_of(expected)) && near(green_of(got), green_of(expected)) &&
                        near(blue_of(got), blue_of(expected)))
                << c.name << " at " << at.x << "," << at.y << ": got " << std::hex << got << " expected "
                << expected;
        }
    }
}

TEST(wsl_dc, a_plain_blit_copies_alpha_and_an_empty_source_draws_nothing) {
    bitmap target = filled(4, 4, white);
    bitmap transparent(2, 2);
    {
        dc context(target);
        // A plain blit copies the source's alpha instead of blending, so the target's alpha
        // becomes 0 there; an empty source draws nothing and alpha 255 remains.
        context.blit({0, 0, 2, 2}, transparent, {0, 0});
        context.blit({2, 2, 4, 4}, bitmap(), {0, 0});
    }
    EXPECT_EQ(target.alpha_at(0, 0), 0);
    EXPECT_EQ(target.alpha_at(3, 3), 255);
}

}  // namespace
