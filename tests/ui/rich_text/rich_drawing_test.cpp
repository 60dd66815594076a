// Rich text drawn by the real renderer (pango through the device context)
// onto off-screen surfaces, judged by boxes of ink and colour classes, never
// by golden images. The surfaces are saved as PNG beside the test for a
// person to look at.

#include <gtest/gtest.h>

#include <map>

#include "display/pixel_checks.h"
#include "platform/wsl/wsl.h"
#include "ui/rich_text/rich_renderer.h"
#include "ui/skin/skin_data.h"

namespace {

using namespace qor::ui;
using display_test::ink_boxes;

// Ink means any pixel that differs from this background colour.
constexpr wsl::colour white = 0xFFFFFF;

// A white surface with `markup` drawn at (10, 10) in the dialog font, black.
struct drawn {
    wsl::bitmap surface;
    wsl::size size;
    std::vector<rich_link_area> links;
};

drawn draw(std::string_view markup, int alignment = rich_align_left, const wsl::xform& transform = {},
           int width = 380) {
    // The surface is 400 by 200. The text area starts at (10, 10), its right edge is 10 + width
    // (390 by default) and its bottom is 190.
    drawn result{wsl::bitmap(400, 200), {}, {}};
    result.surface.fill(white);
    wsl::dc context(result.surface);
    // The transform is set before anything is drawn, so the draw below goes through it.
    context.set_world_transform(transform);
    context.select_font(wsl::dialog_font());
    context.set_text_colour(0);
    // Link areas are gathered into result.links, and the returned size is the laid-out block.
    result.size = draw_rich_text(context, markup, {10, 10, 10 + width, 190}, alignment, rich_valign_top,
                                 &result.links);
    return result;
}

void save(const drawn& picture, const std::string& name) {
    std::string error;
    // QOR_PICTURE_DIR comes from the build. A failure to save fails the test, with the writer's
    // error text.
    EXPECT_TRUE(picture.surface.save_png(std::string(QOR_PICTURE_DIR) + "/" + name + ".png", error)) << error;
}

// The box around all ink of the surface.
wsl::rect ink_of(const wsl::bitmap& surface, const wsl::rect& area) {
    wsl::rect all{};
    // Every ink box in the area is merged into one rect, starting from a default-constructed rect.
    for (const wsl::rect& box : ink_boxes(surface, area, white)) all = all.bounds_with(box);
    return all;
}

// Colour classes of the ink pixels (those not white) in `area`.
std::map<std::string, int> ink_classes(const wsl::bitmap& surface, const wsl::rect& area) {
    std::map<std::string, int> counts;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const wsl::colour c = surface.colour_at(x, y);
            // Pixels are counted by class name from display_test::colour_class; white is skipped,
            // so only ink is counted.
            if (c != white) ++counts[display_test::colour_class(c)];
        }
    }
    return counts;
}

class RichDrawing : public ::testing::Test {
protected:
    // The skin is read once for the whole suite before any test runs. An assertion failure here
    // stops the suite's tests.
    static void SetUpTestSuite() { ASSERT_TRUE(program_skin().read_skin_file(QOR_DATA_DIR, skin_file_name, true)); }
};

TEST_F(RichDrawing, BoldInkIsWiderThanRegular) {
    const drawn bold = draw("<b>Bold words here</b>");
    const drawn regular = draw("Bold words here");
    save(bold, "rich_bold");
    const int bold_width = ink_of(bold.surface, bold.surface.bounds()).width();
    const int regular_width = ink_of(regular.surface, regular.surface.bounds()).width();
    // Bold must be wider by more than 3 pixels, so small differences in antialiasing cannot pass
    // as bold.
    EXPECT_GT(bold_width, regular_width + 3);
    EXPECT_GT(bold.size.cx, regular.size.cx);
    // The closing tag goes back to weight 400: the second word is as wide as regular.
    const drawn mixed = draw("<b>Bold</b> words here");
    EXPECT_LT(ink_of(mixed.surface, mixed.surface.bounds()).width(), bold_width);
}

TEST_F(RichDrawing, ARedRunIsRedAndResetGoesBackToTheContextColour) {
    // Size 300 makes each word large, giving it many pixels to classify; <cl> sits between the red
    // word and the second.
    const drawn picture = draw("<font size=300><font color=ff0000>RED<cl><font size=300> INK");
    save(picture, "rich_red");
    // Exactly two boxes are expected: the red word first and the word after <cl> second.
    const std::vector<wsl::rect> words = ink_boxes(picture.surface, picture.surface.bounds(), white, 12);
    ASSERT_EQ(words.size(), 2u);
    std::map<std::string, int> red = ink_classes(picture.surface, words[0]);
    std::map<std::string, int> black = ink_classes(picture.surface, words[1]);
    EXPECT_GT(red["red"], 50);
    // Red must outweigh all other non-white classes together, so antialiased edges of other
    // colours do not decide the test.
    EXPECT_GT(red["red"], red["black"] + red["grey"] + red["other"]);
    EXPECT_EQ(black["red"], 0);
    EXPECT_GT(black["black"], 50);
}

TEST_F(RichDrawing, SizeTwoHundredDoublesTheLineHeight) {
    const drawn normal = draw("Xg");
    const drawn doubled = draw("<font size=200>Xg");
    // Sizes multiply: 50 percent of 200 percent is the base size again, so the line height must
    // equal the plain one exactly.
    const drawn back = draw("<font size=200><font size=50>Xg");
    save(doubled, "rich_size_200");
    // The line height may differ from double by 2 pixels, to allow for font rounding.
    EXPECT_NEAR(doubled.size.cy, 2 * normal.size.cy, 2);
    EXPECT_EQ(back.size.cy, normal.size.cy);
    const int ink_normal = ink_of(normal.surface, normal.surface.bounds()).height();
    const int ink_doubled = ink_of(doubled.surface, doubled.surface.bounds()).height();
    EXPECT_NEAR(ink_doubled, 2 * ink_normal, 3);
}

TEST_F(RichDrawing, ASingleLineShowsTheFirstLineAndAnEllipsis) {
    const drawn first_only = draw("first", rich_single_line);
    const drawn with_more = draw("first<br>second line", rich_single_line);
    save(with_more, "rich_single_line");
    const wsl::rect alone = ink_of(first_only.surface, first_only.surface.bounds());
    const wsl::rect more = ink_of(with_more.surface, with_more.surface.bounds());
    EXPECT_EQ(more.left, alone.left);
    // The ellipsis makes the ink reach more than 4 pixels further right. The equal height shows
    // that no part of the second line was drawn.
    EXPECT_GT(more.right, alone.right + 4);             // the "..."
    EXPECT_EQ(more.bottom - more.top, alone.height());  // and nothing of the second line
}

TEST_F(RichDrawing, TextWithoutSpacesIsCutIntoLines) {
    // 52 letters must wrap within a 100-pixel area from x 10 to 110.
    const drawn picture = draw("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", rich_align_left, {}, 100);
    save(picture, "rich_cut");
    const drawn one = draw("abcdef");
    EXPECT_GE(picture.size.cy, 3 * one.size.cy);
    // The ink may reach one pixel past the area's right edge at 110.
    EXPECT_LE(ink_of(picture.surface, picture.surface.bounds()).right, 111);
}

TEST_F(RichDrawing, ImagesDrawTheirTextureAndUnknownOnesNothing) {
    // Texture "19" must exist in the skin. An unknown texture adds no width and draws nothing, so
    // only the two letters are left.
    const drawn image = draw("a<img src=\"19\">b");
    const drawn unknown = draw("a<img src=\"no such texture\">b");
    save(image, "rich_image");
    EXPECT_GT(image.size.cx, unknown.size.cx + 5);
    EXPECT_GT(ink_of(image.surface, image.surface.bounds()).width(),
              ink_of(unknown.surface, unknown.surface.bounds()).width() + 5);
}

TEST_F(RichDrawing, LinksAreUnderlinedAndReportTheirAreas) {
    const drawn picture = draw("go <a href=\"http://one.example/\">one</a> or <a href=\"http://two.example/\">two</a>");
    save(picture, "rich_links");
    // Links are reported in the order they appear, each with its own url and area.
    ASSERT_EQ(picture.links.size(), 2u);
    EXPECT_EQ(picture.links[0].url, "http://one.example/");
    EXPECT_EQ(picture.links[1].url, "http://two.example/");
    EXPECT_LT(picture.links[0].area.right, picture.links[1].area.left);
    // Each link area holds ink, and its underline is a row of ink across it.
    const wsl::rect ink = ink_of(picture.surface, picture.links[0].area);
    ASSERT_FALSE(ink.empty());
    int widest_row = 0;
    for (int y = ink.top; y < ink.bottom; ++y) {
        int row = 0;
        for (int x = picture.links[0].area.left; x < picture.links[0].area.right; ++x) {
            row += picture.surface.colour_at(x, y) != white;
        }
        widest_row = std::max(widest_row, row);
    }
    // The underline must cross the link area with at most 2 pixels missing from its widest row.
    EXPECT_GE(widest_row, picture.links[0].area.width() - 2);
}

TEST_F(RichDrawing, DrawingGoesThroughTheWorldTransform) {
    const drawn plain = draw("<b>moved</b>");
    wsl::xform shifted;
    shifted.dx = 60;
    shifted.dy = 40;
    // A pure shift of 60 by 40 must move the ink by exactly that amount.
    const drawn moved = draw("<b>moved</b>", rich_align_left, shifted);
    wsl::xform doubled;
    doubled.m11 = 2;
    doubled.m22 = 2;
    // Scaling by 2 must double the ink width, within 3 pixels.
    const drawn scaled = draw("<b>moved</b>", rich_align_left, doubled);
    save(scaled, "rich_transform");
    const wsl::rect a = ink_of(plain.surface, plain.surface.bounds());
    const wsl::rect b = ink_of(moved.surface, moved.surface.bounds());
    const wsl::rect c = ink_of(scaled.surface, scaled.surface.bounds());
    EXPECT_EQ(b.left, a.left + 60);
    EXPECT_EQ(b.top, a.top + 40);
    EXPECT_NEAR(c.width(), 2 * a.width(), 3);
}

TEST_F(RichDrawing, AnEllipsisLineIsCutSoTheDotsFit) {
    // The second text starts with four 4-byte characters, so cutting to fit the dots must keep
    // whole characters. "short" fits and is not cut.
    const struct {
        const char* text;
        bool cut;
    } cases[] = {{"a title far too long for its place in the list", true},
                 {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80 faces and words that go on and on", true},
                 {"short", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        wsl::bitmap surface(200, 40);
        surface.fill(white);
        wsl::dc context(surface);
        context.select_font(wsl::dialog_font());
        context.set_text_colour(0);
        // The line's area is 100 wide and 20 high. Both the cut text and its dots must stay left
        // of x 110.
        draw_ellipsis_line(context, c.text, {10, 10, 110, 30});
        const wsl::rect ink = ink_of(surface, surface.bounds());
        ASSERT_FALSE(ink.empty());
        EXPECT_LE(ink.right, 110);
        // The last columns of ink are the dots: low on the line, nothing above.
        int high_ink = 0;
        // The last 3 ink columns are checked over the upper half of the ink. Dots leave them
        // empty, while the last letter of an uncut line puts ink there.
        for (int x = ink.right - 3; x < ink.right; ++x) {
            for (int y = ink.top; y < ink.top + ink.height() / 2; ++y) high_ink += surface.colour_at(x, y) != white;
        }
        EXPECT_EQ(high_ink == 0, c.cut);
    }
}

TEST_F(RichDrawing, VerticalAlignmentMovesTheBlockAndReportsItsBounds) {
    const struct {
        int vertical;
        // The top codes 0, 1 and 2 pick the matching formula at the expected_top line below.
        int top;  // of the block in a 100-pixel-high area at 10, for a block of height h: 10, 10 + (100 - h) / 2, 110 - h
    } cases[] = {{rich_valign_top, 0}, {rich_valign_centre, 1}, {rich_valign_bottom, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertical);
        wsl::bitmap surface(200, 120);
        surface.fill(white);
        wsl::dc context(surface);
        context.select_font(wsl::dialog_font());
        wsl::rect bounds;
        const wsl::size size = draw_rich_text(context, "one<br>two", {10, 10, 190, 110}, rich_align_left, c.vertical,
                                              nullptr, &bounds);
        // For example, with a block 30 high in the area from 10 to 110, centre gives 10 + 35 = 45
        // and bottom gives 110 - 30 = 80.
        const int expected_top = c.top == 0 ? 10 : c.top == 1 ? 10 + (100 - size.cy) / 2 : 110 - size.cy;
        EXPECT_EQ(bounds.top, expected_top);
        EXPECT_EQ(bounds.height(), size.cy);
        EXPECT_EQ(bounds.left, 10);
        const wsl::rect ink = ink_of(surface, surface.bounds());
        // The ink must lie within the reported bounds, whatever the vertical alignment.
        EXPECT_GE(ink.top, bounds.top);
        EXPECT_LE(ink.bottom, bounds.bottom);
    }
}

TEST_F(RichDrawing, AlignmentPlacesEachLine) {
    const drawn left = draw("mid");
    const drawn centre = draw("mid", rich_align_centre);
    const drawn right = draw("mid", rich_align_right);
    const wsl::rect l = ink_of(left.surface, left.surface.bounds());
    const wsl::rect c = ink_of(centre.surface, centre.surface.bounds());
    const wsl::rect r = ink_of(right.surface, right.surface.bounds());
    // The area is 380 wide. For a word 30 wide, centring moves its ink (380 - 30) / 2 = 175 right
    // of the left-aligned ink, and right alignment moves it 350.
    EXPECT_NEAR(c.left - l.left, (380 - left.size.cx) / 2, 1);
    EXPECT_NEAR(r.left - l.left, 380 - left.size.cx, 1);
}

}  // namespace
