// Derived textures and the drawing of aliases and textures, checked by the
// colours of single pixels.
#include <gtest/gtest.h>

#include "skin_test_support.h"
#include "ui/skin/memory_texture_files.h"
#include "ui/skin/skin_data.h"

namespace {

using skin_test::alike;
using skin_test::canvas;
using skin_test::picture;

// Opaque colours written as 0xAARRGGBB words, which is the form the comparisons expect from
// canvas::at and surface_ref::pixel.
constexpr std::uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, red = 0xFFFF0000u,
                        green = 0xFF00FF00u, blue = 0xFF0000FFu, yellow = 0xFFFFFF00u,
                        magenta = 0xFFFF00FFu;

// A skin read from text, with its bitmap files in memory.
class SkinDrawing : public ::testing::Test {
protected:
    // Stores the picture as encoded BMP bytes under the given name in files_. Call it before read,
    // because texture lines look their file names up in files_.
    void add(const std::string& name, const sys::bmp_image& image) {
        files_.add(name, sys::encode_bmp(image));
    }
    // Parses the text as a skin named "test skin" and loads the bitmap files it names from files_.
    // The skin_data is kept between calls, so a test can read several texts into one skin.
    void read(const std::string& text) { skin_.read_skin_text(text, "test skin", "", true, files_); }
    // Keeps the texture in kept_ so the returned reference stays valid until the next call to
    // bitmap. The texture name is added to the failure message.
    const qor::ui::surface_ref& bitmap(const std::string& texture) {
        kept_ = skin_.get_texture(texture);
        EXPECT_TRUE(kept_) << texture;
        return kept_->bitmap;
    }

    qor::ui::memory_texture_files files_;
    qor::ui::skin_data skin_;
    std::optional<qor::ui::skin_texture> kept_;
};

// The 2 x 2 cell is repeated from the destination's corner (1, 1), not from the canvas origin. For
// example, x = 3 is 2 pixels past the corner, and 2 mod 2 is 0, so it shows red again. The point
// (7, 5) is 6 and 4 pixels past the corner, so it also shows red. The destination 1,1,7,5 covers x
// 1..7 and y 1..5 only.
TEST_F(SkinDrawing, TileRepeatsTheCellFromTheDestinationCorner) {
    add("chk.bmp", picture(2, 2, false, [](int x, int y) {
            return y == 0 ? (x == 0 ? red : green) : (x == 0 ? blue : white);
        }));
    read("texture chk chk.bmp 2,2 0,0\nBlt a chk Bit 1,1,7,5 0,0\n");
    const canvas c(10, 10, black);
    skin_.draw_alias(c.cr(), "a", {0, 0, 10, 10}, {}, 0);
    EXPECT_EQ(c.at(1, 1), red);
    EXPECT_EQ(c.at(2, 1), green);
    EXPECT_EQ(c.at(3, 1), red);
    EXPECT_EQ(c.at(1, 2), blue);
    EXPECT_EQ(c.at(2, 2), white);
    EXPECT_EQ(c.at(7, 5), red);
    EXPECT_EQ(c.at(0, 0), black);
    EXPECT_EQ(c.at(8, 1), black);  // x = 1 + 7 is outside
    EXPECT_EQ(c.at(1, 6), black);
}

// State 0 selects the cell red|blue at x 0..1, and it is stretched to 40 x 10. At x = 39 the
// colour must still be blue, which shows no green is taken from the neighbouring cell. The middle
// pixel mixes red and blue, so both channels are above 0x20. State 1 moves the source by step 2
// onto the all-green cell.
TEST_F(SkinDrawing, StretchScalesTheSourceWithoutBleedingFromTheNextCell) {
    // Two cells of 2 x 1: red|blue, then green|green.
    add("cells.bmp", picture(4, 1, false, [](int x, int) { return x == 0 ? red : x == 1 ? blue : green; }));
    read("texture c cells.bmp 2,1 2,0\nBlt a c Stretch 0,0,40,10 0,0,2,1\n");
    const canvas c(50, 10, black);
    skin_.draw_alias(c.cr(), "a", {0, 0, 50, 10}, {}, 0);
    EXPECT_TRUE(alike(c.at(2, 5), red)) << std::hex << c.at(2, 5);
    EXPECT_TRUE(alike(c.at(39, 5), blue)) << std::hex << c.at(39, 5);  // no green at the edge
    const std::uint32_t middle = c.at(20, 5);
    EXPECT_TRUE((middle >> 16 & 0xFF) > 0x20 && (middle & 0xFF) > 0x20) << std::hex << middle;
    EXPECT_EQ(c.at(40, 5), black);

    const canvas second(50, 10, black);
    skin_.draw_alias(second.cr(), "a", {0, 0, 50, 10}, {}, 1);
    EXPECT_EQ(second.at(20, 5), green);
}

// A mask line builds a new texture from spr. Each key-coloured (magenta) pixel becomes white in
// the mask and every other pixel becomes black. The same key pixels are turned black in spr
// itself, and the mask takes over the step 2 from its line.
TEST_F(SkinDrawing, MaskLineMakesAMaskAndBlackensTheKeyPixels) {
    add("spr.bmp", picture(4, 1, false, [](int x, int) { return x % 2 == 0 ? magenta : x == 1 ? red : green; }));
    read("texture spr spr.bmp 2,1 2,0\nmask spr-m spr 2,1 2,0\n");
    const qor::ui::surface_ref& mask = bitmap("spr-m");
    EXPECT_EQ(mask.pixel(0, 0), white);
    EXPECT_EQ(mask.pixel(1, 0), black);
    EXPECT_EQ(mask.pixel(2, 0), white);
    EXPECT_EQ(mask.pixel(3, 0), black);
    EXPECT_EQ(skin_.get_texture("spr-m")->step_x, 2);
    const qor::ui::surface_ref& source = bitmap("spr");
    EXPECT_EQ(source.pixel(0, 0), black);
    EXPECT_EQ(source.pixel(1, 0), red);
    EXPECT_EQ(source.pixel(3, 0), green);
}

// The destination 1,0,2,1 covers canvas x 1..2. Canvas x 1 shows source x 0, a key pixel that the
// mask leaves transparent. Canvas x 2 shows source x 1 (red) in state 0, and x 3 (green) in state
// 1 after a step of 2. Pixels outside the destination keep the yellow background.
TEST_F(SkinDrawing, MaskedDrawsOnlyWhatTheMaskCellSelectsInEachState) {
    add("spr.bmp", picture(4, 1, false, [](int x, int) { return x % 2 == 0 ? magenta : x == 1 ? red : green; }));
    read("texture spr spr.bmp 2,1 2,0\nmask spr-m spr 2,1 2,0\n"
         "Blt a spr Mask 1,0,2,1 0,0 spr-m/0,0\n");
    for (const int state : {0, 1}) {
        const canvas c(4, 1, yellow);
        skin_.draw_alias(c.cr(), "a", {0, 0, 4, 1}, {}, state);
        EXPECT_EQ(c.at(0, 0), yellow);
        EXPECT_EQ(c.at(1, 0), yellow) << "the key-coloured pixel stays transparent";
        EXPECT_EQ(c.at(2, 0), state == 0 ? red : green);
        EXPECT_EQ(c.at(3, 0), yellow);
    }
}

// Width,Height make the whole 3 x 1 picture one cell. The third pixel is half-transparent blue
// over white, giving about 0x80/0xFF of blue plus the rest white, so R = G = 0x7F and B = 0xFF.
// The comparison allows 2 of tolerance per channel.
TEST_F(SkinDrawing, AlphaBlendsWithThePixelsAlphaAndScales) {
    add("glass.bmp", picture(3, 1, true, [](int x, int) {
            return x == 0 ? 0xFFFF0000u : x == 1 ? 0x00000000u : 0x800000FFu;
        }));
    read("texture g glass.bmp Width,Height 0,0\n"
         "Blt a g Alpha 0,0,3,1 0,0\n"
         "Blt big g Alpha 0,0,30,10 0,0\n"
         "Blt opaque g Bit 0,0,3,1 0,0\n");
    const canvas c(3, 1, white);
    skin_.draw_alias(c.cr(), "a", {0, 0, 3, 1}, {}, 0);
    EXPECT_EQ(c.at(0, 0), red);
    EXPECT_EQ(c.at(1, 0), white);
    EXPECT_TRUE(alike(c.at(2, 0), 0xFF7F7FFFu, 2)) << std::hex << c.at(2, 0);

    // Scaled by 10: canvas x 3, 15 and 27 come from source pixels 0, 1 and 2.
    const canvas big(30, 10, white);
    skin_.draw_alias(big.cr(), "big", {0, 0, 30, 10}, {}, 0);
    EXPECT_TRUE(alike(big.at(3, 5), red));
    EXPECT_TRUE(alike(big.at(15, 5), white));
    EXPECT_TRUE(alike(big.at(27, 5), 0xFF7F7FFFu));

    // Tiling uses the opaque picture: the alpha is not applied.
    const canvas opaque(3, 1, white);
    skin_.draw_alias(opaque.cr(), "opaque", {0, 0, 3, 1}, {}, 0);
    // The fully transparent pixel stores colour 0, so a Bit step shows it as black instead of
    // letting white show through.
    EXPECT_EQ(opaque.at(1, 0), black);
    EXPECT_EQ(opaque.at(2, 0), blue);
}

// The control's rectangle {20, 30, 70, 50} is read as left, top, right, bottom, so 1001.Width is
// 50 and 1001.Height is 20. The red area is therefore x 20..69 and y 30..49.
TEST_F(SkinDrawing, ControlAnchorsUseTheControlsRectangle) {
    add("red.bmp", picture(1, 1, false, [](int, int) { return red; }));
    read("texture r red.bmp 1,1 0,0\n"
         "Blt a r Bit 1001.Left,1001.Top,1001.Width,1001.Height 0,0\n");
    const qor::ui::control_rect_lookup controls = [](int id) -> std::optional<qor::ui::skin_rect> {
        if (id == 1001) return qor::ui::skin_rect{20, 30, 70, 50};
        return std::nullopt;
    };
    const canvas c(100, 100, black);
    skin_.draw_alias(c.cr(), "a", {0, 0, 100, 100}, controls, 0);
    EXPECT_EQ(c.at(20, 30), red);
    EXPECT_EQ(c.at(69, 49), red);
    EXPECT_EQ(c.at(70, 50), black);
    EXPECT_EQ(c.at(19, 30), black);

    const canvas without(100, 100, black);
    // Without a control lookup ({}), a step anchored to a control draws nothing.
    skin_.draw_alias(without.cr(), "a", {0, 0, 100, 100}, {}, 0);
    EXPECT_EQ(without.at(20, 30), black);
}

// The Mask step names an unknown mask texture "nomask", so it is skipped and no green appears. An
// unknown alias draws nothing, which leaves the red from the first step.
TEST_F(SkinDrawing, StepsWithUnknownTexturesAreSkippedAndUnknownAliasesDrawNothing) {
    add("red.bmp", picture(1, 1, false, [](int, int) { return red; }));
    add("green.bmp", picture(1, 1, false, [](int, int) { return green; }));
    read("texture r red.bmp 1,1 0,0\ntexture g green.bmp 1,1 0,0\n"
         "Blt a r Bit 0,0,2,1 0,0\n"
         "Blt a g Mask 0,0,1,1 0,0 nomask/0,0\n");
    const canvas c(2, 1, black);
    skin_.draw_alias(c.cr(), "a", {0, 0, 2, 1}, {}, 0);
    skin_.draw_alias(c.cr(), "none", {0, 0, 2, 1}, {}, 0);
    EXPECT_EQ(c.at(0, 0), red);
    EXPECT_EQ(c.at(1, 0), red);
}

// In state 3 each source starts 3 × -2147483648 pixels along x, so nothing appears. In state 0 the
// Bit step ends at x = -2147483647 + 2147483647 = 0, and the Alpha step starts at x = 2147483647,
// so neither is visible. Only the Stretch step, whose width Right+2147483647 overflows, paints row
// 0. This must happen without any crash.
TEST_F(SkinDrawing, HugeDestinationsAndCellsAreCutToWhatIsVisible) {
    add("red.bmp", picture(2, 2, false, [](int, int) { return red; }));
    read("texture r red.bmp 2147483647,2147483647 -2147483648,0\n"
         "Blt a r Bit -2147483647,-5,2147483647,2147483647 0,0\n"
         "Blt a r Stretch 0,0,Right+2147483647,1 0,0,1,1\n"
         "Blt a r Alpha 2147483647,0,1,1 0,0\n");
    const canvas c(4, 4, black);
    skin_.draw_alias(c.cr(), "a", {0, 0, 4, 4}, {}, 3);  // every source far outside
    EXPECT_EQ(c.at(0, 0), black);
    skin_.draw_alias(c.cr(), "a", {0, 0, 4, 4}, {}, 0);
    EXPECT_EQ(c.at(0, 0), red);  // the stretch
    EXPECT_EQ(c.at(3, 0), red);
    EXPECT_EQ(c.at(0, 1), black);
}

// draw_texture_at puts the bottom of cell 0 at the given baseline, excluding the baseline row
// itself. The 3 x 4 cell placed at (5, 10) fills x 5..7 and y 6..9. It returns false for an
// unknown texture name.
TEST_F(SkinDrawing, TextureAtABaselineIsBottomAlignedAndBlended) {
    add("red.bmp", picture(6, 4, false, [](int, int) { return red; }));
    add("glass.bmp", picture(1, 1, true, [](int, int) { return 0x800000FFu; }));
    read("texture r red.bmp 3,4 3,0\ntexture g glass.bmp 1,1 0,0\n");
    const canvas c(12, 12, white);
    EXPECT_TRUE(skin_.draw_texture_at(c.cr(), "r", 5, 10));
    EXPECT_EQ(c.at(5, 6), red);
    EXPECT_EQ(c.at(7, 9), red);
    EXPECT_EQ(c.at(8, 9), white);  // only cell 0
    EXPECT_EQ(c.at(5, 5), white);
    EXPECT_EQ(c.at(5, 10), white);
    // An alpha texture drawn this way is blended: half-transparent blue over white gives about
    // 0xFF7F7FFF.
    EXPECT_TRUE(skin_.draw_texture_at(c.cr(), "g", 0, 1));
    EXPECT_TRUE(alike(c.at(0, 0), 0xFF7F7FFFu, 2));
    EXPECT_FALSE(skin_.draw_texture_at(c.cr(), "missing", 0, 1));
}

// An alias counts as transparent when its first step is an Alpha step, or when the alias does not
// exist. Later steps do not change this.
TEST_F(SkinDrawing, AnAliasIsTransparentWhenMissingOrBeginningWithAlpha) {
    add("red.bmp", picture(1, 1, false, [](int, int) { return red; }));
    read("texture r red.bmp 1,1 0,0\n"
         "Blt glass r Alpha 0,0,1,1 0,0\nBlt glass r Bit 0,0,1,1 0,0\n"
         "Blt solid r Bit 0,0,1,1 0,0\nBlt solid r Alpha 0,0,1,1 0,0\n");
    EXPECT_TRUE(skin_.alias_is_transparent("glass"));
    EXPECT_FALSE(skin_.alias_is_transparent("solid"));
    EXPECT_TRUE(skin_.alias_is_transparent("missing"));
}

// Corners of a 3 x 2 picture with a distinct colour in each pixel.
std::uint32_t corner_colour(int x, int y) { return 0xFF000000u | (x * 0x50u) << 16 | (y * 0x90u) << 8 | 0x11u; }

// One turn or flip line, the expected size of the resulting bitmap, and the expected places of
// three source corners.
struct turn_case {
    const char* line;
    int width, height;
    // Where the source's top-left, top-right and bottom-left pixels end up.
    int top_left_x, top_left_y, top_right_x, top_right_y, bottom_left_x, bottom_left_y;
};

// Prints the skin line, so a failing case is named by the line it tests.
void PrintTo(const turn_case& c, std::ostream* out) { *out << c.line; }

class SkinTurn : public SkinDrawing, public ::testing::WithParamInterface<turn_case> {};

// The source has alpha and cells of 1 x 1 with step 1. The turned texture gets a single cell
// covering the whole bitmap with step 0, and its alpha surface is turned the same way.
TEST_P(SkinTurn, MovesEveryPixelExactly) {
    const turn_case& c = GetParam();
    add("src.bmp", picture(3, 2, true, [](int x, int y) { return corner_colour(x, y); }));
    read(std::string("texture src src.bmp 1,1 1,0\n") + c.line + "\n");
    const auto turned = skin_.get_texture("out");
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->bitmap.width(), c.width);
    EXPECT_EQ(turned->bitmap.height(), c.height);
    EXPECT_EQ(turned->cell_width, c.width);
    EXPECT_EQ(turned->cell_height, c.height);
    EXPECT_EQ(turned->step_x, 0);
    EXPECT_EQ(turned->bitmap.pixel(c.top_left_x, c.top_left_y), corner_colour(0, 0));
    EXPECT_EQ(turned->bitmap.pixel(c.top_right_x, c.top_right_y), corner_colour(2, 0));
    EXPECT_EQ(turned->bitmap.pixel(c.bottom_left_x, c.bottom_left_y), corner_colour(0, 1));
    ASSERT_TRUE(turned->has_alpha());
    EXPECT_EQ(turned->alpha.pixel(c.top_right_x, c.top_right_y), corner_colour(2, 0));
}

// 90 degrees turns clockwise: the top-left pixel (0, 0) of the 3 x 2 source lands at (1, 0) of the
// 2 x 3 result. Angles of 450 and -90 behave like 90 and 270. In the last case, "no" is not
// "true", so the result is unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinTurn,
    ::testing::Values(turn_case{"rotate out src 90", 2, 3, 1, 0, 1, 2, 0, 0},
                      turn_case{"rotate out src 450", 2, 3, 1, 0, 1, 2, 0, 0},
                      turn_case{"rotate out src 180", 3, 2, 2, 1, 0, 1, 2, 0},
                      turn_case{"rotate out src 270", 2, 3, 0, 2, 0, 0, 1, 2},
                      turn_case{"rotate out src -90", 2, 3, 0, 2, 0, 0, 1, 2},
                      turn_case{"flip out src true false", 3, 2, 2, 0, 0, 0, 2, 1},
                      turn_case{"flip out src false true", 3, 2, 0, 1, 2, 1, 0, 0},
                      turn_case{"flip out src true true", 3, 2, 2, 1, 0, 1, 2, 0},
                      turn_case{"flip out src false no", 3, 2, 0, 0, 2, 0, 0, 1}));

// Turning by 0 or 360 degrees, or from an unknown source texture, defines no texture.
TEST_F(SkinDrawing, ATurnByZeroDefinesNothing) {
    add("src.bmp", picture(3, 2, false, [](int x, int y) { return corner_colour(x, y); }));
    read("texture src src.bmp 1,1 1,0\nrotate a src 0\nrotate b src 360\nrotate c nothing 90\n");
    EXPECT_FALSE(skin_.get_texture("a"));
    EXPECT_FALSE(skin_.get_texture("b"));
    EXPECT_FALSE(skin_.get_texture("c"));
}

// Angles that are not multiples of 90 are sampled into the bounding box. That box is 20 × (cos 45
// + sin 45) = 28.28 pixels wide, rounded up to 29. Pixels that fall outside the turned picture get
// the key colour.
TEST_F(SkinDrawing, OtherAnglesAreInterpolatedIntoTheBoundingBox) {
    // A green square on a magenta key colour, turned by 45 degrees.
    add("sq.bmp", picture(20, 20, false, [](int x, int y) {
            return x >= 2 && x < 18 && y >= 2 && y < 18 ? green : magenta;
        }));
    read("texture sq sq.bmp Width,Height 0,0\nrotate out sq 45\n");
    const qor::ui::surface_ref& turned = bitmap("out");
    EXPECT_EQ(turned.width(), 29);  // 20 * (cos 45 + sin 45) = 28.28
    EXPECT_EQ(turned.height(), 29);
    EXPECT_EQ(turned.pixel(14, 14), green);
    EXPECT_EQ(turned.pixel(0, 0), magenta);    // outside the turned picture: key colour
    EXPECT_EQ(turned.pixel(28, 28), magenta);
    EXPECT_EQ(turned.pixel(14, 6), green);     // the square's corner now points up
    EXPECT_EQ(turned.pixel(3, 3), magenta);
}

}  // namespace
