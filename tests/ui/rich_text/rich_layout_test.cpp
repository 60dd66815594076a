// Taking lines run by run with a measurer that gives every character the
// same width (10 pixels at the base size): breaks after spaces, the
// three-quarters rule, cutting by whole characters, line heights, images,
// the line limit and the measurements kept between layouts.

#include <gtest/gtest.h>

#include "fake_measurer.h"
#include "ui/rich_text/rich_layout.h"

namespace {

using namespace qor::ui;
using rich_test::fake_measurer;

std::vector<std::string> line_texts(const rich_document& document, const rich_layout& layout) {
    std::vector<std::string> lines;
    for (const rich_line& line : layout.lines) {
        std::string text;
        for (const rich_piece& piece : line.pieces) {
            const rich_item& item = document.items()[piece.item];
            text += item.kind == rich_item_kind::image ? "[" + item.text + "]"
                                                       : item.text.substr(piece.begin, piece.end - piece.begin);
        }
        lines.push_back(text);
    }
    return lines;
}

struct break_case {
    const char* markup;
    int width;
    std::vector<std::string> lines;
};

TEST(RichLayout, BreaksLinesAsTheRunsAllow) {
    const std::vector<break_case> cases = {
        {"short", 100, {"short"}},
        {"exactly ten", 110, {"exactly ten"}},
        // Broken after the last space that still fits.
        {"hello world again", 100, {"hello ", "world ", "again"}},
        {"aa bb cc dd ee ff", 100, {"aa bb cc ", "dd ee ff"}},
        // Run by run: each run is tried whole first.
        {"<b>one</b> two <i>three</i>", 100, {"one two ", "three"}},
        // No spaces: cut character by character.
        {"abcdefghijklmnopqrstuvwxy", 100, {"abcdefghij", "klmnopqrst", "uvwxy"}},
        // A run without spaces goes whole to the next line when the line
        // is at least three quarters full...
        {"12345678<b>abcdef</b>", 100, {"12345678", "abcdef"}},
        {"1234567 <b>abcdef</b>", 100, {"1234567 ", "abcdef"}},
        // ...and is cut to fill it otherwise.
        {"1234567<b>abcdef</b>", 100, {"1234567abc", "def"}},
        // A first word wider than the line is cut although the run has spaces.
        {"abcdefghijkl mn", 100, {"abcdefghij", "kl mn"}},
        {"a<br>b", 100, {"a", "b"}},
        {"a<br><br>b", 100, {"a", "", "b"}},
        {"", 100, {""}},
        // Narrower than a character: one character per line, never none.
        {"abc", 5, {"a", "b", "c"}},
        // Images take their width; an unknown texture takes nothing.
        {"abcdefghi<img src=\"icon\">xy", 100, {"abcdefghi", "[icon]xy"}},
        {"abcdefg<img src=\"icon\">xy", 100, {"abcdefg[icon]", "xy"}},
        {"ab<img src=\"none\">cd", 100, {"abcd"}},
    };
    fake_measurer measurer;
    for (const break_case& c : cases) {
        SCOPED_TRACE(c.markup);
        const rich_document document(c.markup);
        const rich_layout layout = lay_out_rich_text(document, wsl::dialog_font(), c.width, measurer);
        EXPECT_EQ(line_texts(document, layout), c.lines);
        for (const rich_line& line : layout.lines) {
            if (line.pieces.size() > 1 || c.width >= 10) {
                EXPECT_LE(line.width, c.width);
            }
        }
    }
}

TEST(RichLayout, LineHeightIsTheLargestAscentPlusTheLargestDescent) {
    struct height_case {
        const char* markup;
        std::vector<int> heights;
    };
    // The base font has 8 points: ascent 12, descent 4.
    const height_case cases[] = {
        {"a", {16}},
        {"a<font size=200>b", {32}},
        {"a<font size=200><br>b", {16, 32}},  // the break comes before the larger text
        {"<font size=200><font size=50>a", {16}},
        {"a<img src=\"icon\">", {24}},        // the image stands 20 high on the baseline
        {"a<br><br><font size=200>b", {16, 16, 32}},
    };
    fake_measurer measurer;
    for (const height_case& c : cases) {
        SCOPED_TRACE(c.markup);
        const rich_document document(c.markup);
        const rich_layout layout = lay_out_rich_text(document, wsl::dialog_font(), 1000, measurer);
        std::vector<int> heights;
        int total = 0;
        for (const rich_line& line : layout.lines) {
            heights.push_back(line.height());
            total += line.height();
        }
        EXPECT_EQ(heights, c.heights);
        EXPECT_EQ(layout.height, total);
    }
}

TEST(RichLayout, CuttingNeverSplitsACharacter) {
    // Four-byte characters (a surrogate pair each in UTF-16) and two-byte ones.
    const std::string faces = "\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xC3\xA9\xF0\x9F\x98\x82\xF0\x9F\x98\x83";
    const rich_document document(faces);
    fake_measurer measurer;
    const rich_layout layout = lay_out_rich_text(document, wsl::dialog_font(), 25, measurer);
    EXPECT_EQ(line_texts(document, layout),
              (std::vector<std::string>{"\xF0\x9F\x98\x80\xF0\x9F\x98\x81", "\xC3\xA9\xF0\x9F\x98\x82",
                                        "\xF0\x9F\x98\x83"}));
}

TEST(RichLayout, PiecesSitSideBySideAndTheWidestLineCounts) {
    const rich_document document("ab<b>cd</b><br>e");
    fake_measurer measurer;
    const rich_layout layout = lay_out_rich_text(document, wsl::dialog_font(), 100, measurer);
    ASSERT_EQ(layout.lines.size(), 2u);
    ASSERT_EQ(layout.lines[0].pieces.size(), 2u);
    EXPECT_EQ(layout.lines[0].pieces[1].x, 20);
    EXPECT_EQ(layout.lines[0].pieces[1].width, 20);
    EXPECT_EQ(layout.width, 40);
}

TEST(RichLayout, ALineLimitSaysWhetherTextRemained) {
    fake_measurer measurer;
    const rich_document two_lines("first<br>second");
    const rich_layout cut = lay_out_rich_text(two_lines, wsl::dialog_font(), 100, measurer, 1);
    EXPECT_EQ(line_texts(two_lines, cut), (std::vector<std::string>{"first"}));
    EXPECT_TRUE(cut.more);
    const rich_document wrapped("abcdefghijklmno");
    EXPECT_TRUE(lay_out_rich_text(wrapped, wsl::dialog_font(), 100, measurer, 1).more);
    const rich_document one_line("first");
    EXPECT_FALSE(lay_out_rich_text(one_line, wsl::dialog_font(), 100, measurer, 1).more);
    EXPECT_FALSE(lay_out_rich_text(two_lines, wsl::dialog_font(), 100, measurer, 2).more);
}

TEST(RichLayout, LayingOutAgainMeasuresOnlyNewRuns) {
    rich_document document;
    for (int i = 0; i < 100; ++i) document.append("<cl><br><b>Desk : </b>line " + std::to_string(i));
    fake_measurer measurer;
    rich_layout_cache cache;
    const wsl::font_spec base = wsl::dialog_font();
    lay_out_rich_text(document, base, 400, measurer, cache);
    EXPECT_EQ(measurer.measured, 200);  // two runs a line, each measured once

    measurer.measured = 0;
    document.append("<cl><br><b>Desk : </b>one more");
    const rich_layout layout = lay_out_rich_text(document, base, 400, measurer, cache);
    EXPECT_EQ(measurer.measured, 2);
    EXPECT_EQ(line_texts(document, layout).back(), "Desk : one more");

    // Another base font measures everything again.
    measurer.measured = 0;
    wsl::font_spec larger = base;
    larger.points = 10;
    lay_out_rich_text(document, larger, 400, measurer, cache);
    EXPECT_EQ(measurer.measured, 202);
}

TEST(RichLayout, AnUnfinishedTagReadsAgainOnlyFromItsRun) {
    rich_document document;
    for (int i = 0; i < 100; ++i) document.append("<cl><br><b>Desk : </b>line " + std::to_string(i));
    document.append("<cl><br>a link never closed <a href=\"http://x/");
    fake_measurer measurer;
    rich_layout_cache cache;
    const wsl::font_spec base = wsl::dialog_font();
    lay_out_rich_text(document, base, 400, measurer, cache);
    measurer.measured = 0;
    document.append("<cl><br><b>Desk : </b>one more");
    const rich_layout layout = lay_out_rich_text(document, base, 400, measurer, cache);
    EXPECT_LE(measurer.measured, 4);
    EXPECT_EQ(line_texts(document, layout).back(), "Desk : one more");
    // The tag runs to the next quote and '>', wherever that comes.
    document.append(" see\">here</a>");
    EXPECT_EQ(document.links(), (std::vector<std::string>{"http://x/<cl><br><b>Desk : </b>one more see"}));
    EXPECT_EQ(document.items().back().text, "here");
}

TEST(RichLayout, AHugeRunCostsEachLineOnlyWhatTheLineCanHold) {
    std::string words;
    for (int i = 0; i < 6000; ++i) words += "ab ";
    std::string solid(20000, 'x');
    for (const std::string& text : {words, solid}) {
        const rich_document document(text);
        fake_measurer measurer;
        const rich_layout layout = lay_out_rich_text(document, wsl::dialog_font(), 100, measurer);
        std::string joined;
        for (const std::string& line : line_texts(document, layout)) joined += line;
        EXPECT_EQ(joined, text);
        EXPECT_GT(layout.lines.size(), text.size() / 12);
        EXPECT_LT(static_cast<std::size_t>(measurer.measured), 20 * layout.lines.size());
    }
}

TEST(RichLayout, KeptParagraphsGiveTheLinesOfAFreshLayout) {
    rich_document document;
    for (int i = 0; i < 50; ++i) {
        document.append("<cl><br><b>Client : </b>a line long enough to wrap twice here " + std::to_string(i));
    }
    fake_measurer measurer;
    rich_layout_cache cache;
    const wsl::font_spec base = wsl::dialog_font();
    lay_out_rich_text(document, base, 150, measurer, cache);
    const int first_time = measurer.measured;

    measurer.measured = 0;
    document.append("<cl><br><b>Client : </b>a line long enough to wrap twice here too");
    const rich_layout kept = lay_out_rich_text(document, base, 150, measurer, cache);
    EXPECT_LT(measurer.measured * 20, first_time);  // only the new paragraph was laid out
    fake_measurer fresh_measurer;
    const rich_layout fresh = lay_out_rich_text(document, base, 150, fresh_measurer);
    EXPECT_EQ(line_texts(document, kept), line_texts(document, fresh));
    EXPECT_EQ(kept.height, fresh.height);
    EXPECT_EQ(kept.width, fresh.width);

    // A text run lengthened at the end, and another width, are laid out anew.
    document.append(" and more words at the end of it");
    EXPECT_EQ(line_texts(document, lay_out_rich_text(document, base, 150, measurer, cache)),
              line_texts(document, lay_out_rich_text(document, base, 150, fresh_measurer)));
    EXPECT_EQ(line_texts(document, lay_out_rich_text(document, base, 230, measurer, cache)),
              line_texts(document, lay_out_rich_text(document, base, 230, fresh_measurer)));
    // Text replaced as a whole keeps nothing.
    document.clear();
    document.append("x<br>y");
    EXPECT_EQ(line_texts(document, lay_out_rich_text(document, base, 150, measurer, cache)),
              (std::vector<std::string>{"x", "y"}));
}

}  // namespace
