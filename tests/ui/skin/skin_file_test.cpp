// Reading skin files: line classification, field counts, textures, the load
// flag, and what the log says.
#include <gtest/gtest.h>

#include "skin_test_support.h"
#include "ui/skin/skin_data.h"

namespace {

using qor::ui::skin_data;
using skin_test::log_lines;
using skin_test::picture;

// Opaque red, green and blue as 0xAARRGGBB words.
constexpr std::uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;

// Three 30-pixel bands: red, green, blue.
sys::bmp_image bands() {
    // The 90 x 20 picture holds three cells of 30 x 20 for a texture whose cell is Width/3.
    return picture(90, 20, false, [](int x, int) { return x < 30 ? red : x < 60 ? green : blue; });
}

// Each test gets its own scratch folder, which holds bands.bmp, red.bmp and green.bmp. read
// rewrites skin.txt and reads it into the same skin_. Because of this, a second read adds to or
// removes from what the first one defined.
class SkinFile : public ::testing::Test {
protected:
    SkinFile() {
        skin_test::write_bmp(folder_ / "bands.bmp", bands());
        skin_test::write_bmp(folder_ / "red.bmp", picture(4, 4, false, [](int, int) { return red; }));
        skin_test::write_bmp(folder_ / "green.bmp", picture(4, 4, false, [](int, int) { return green; }));
    }
    bool read(const std::string& text, bool load = true) {
        skin_test::write_file(folder_ / "skin.txt", {text.begin(), text.end()});
        return skin_.read_skin_file(folder_.path().string(), "skin.txt", load);
    }
    // Counts the steps of an alias, giving 0 when the alias is unknown.
    std::size_t steps(const std::string& alias) const {
        const auto found = skin_.get_alias(alias);
        return found ? found->size() : 0;
    }
    // The colour the alias draws at (x, y) of a 200 x 100 window in a state.
    std::uint32_t drawn(const std::string& alias, int state, int x, int y) const {
        // Each call draws on a fresh black canvas, so results never carry over from one call to
        // the next.
        skin_test::canvas canvas(200, 100, 0xFF000000u);
        skin_.draw_alias(canvas.cr(), alias, {0, 0, 200, 100}, {}, state);
        return canvas.at(x, y);
    }

    qor_test::scratch_directory folder_{"skin_file"};
    skin_data skin_;
};

// The size expressions use the bitmap's size: Width/3 = 90 / 3 = 30 and Height = 20. The step
// Width/3,0 moves each state 30 pixels right, so state 2 reads from x = 60, which is blue.
TEST_F(SkinFile, TextureCellsFromWidthAndHeightAndTheStateStep) {
    ASSERT_TRUE(read("texture 105 bands.bmp Width/3,Height Width/3,0\n"
                     "Blt a 105 Bit 0,0,30,20 0,0\n"));
    const auto texture = skin_.get_texture(105);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->cell_width, 30);
    EXPECT_EQ(texture->cell_height, 20);
    EXPECT_EQ(texture->step_x, 30);
    EXPECT_EQ(texture->step_y, 0);
    EXPECT_FALSE(texture->has_alpha());
    // State 2 starts at x = 60.
    EXPECT_EQ(drawn("a", 0, 15, 10), red);
    EXPECT_EQ(drawn("a", 1, 15, 10), green);
    EXPECT_EQ(drawn("a", 2, 15, 10), blue);
    EXPECT_EQ(drawn("a", 2, 45, 10), 0xFF000000u);  // nothing beyond the destination
}

// The first definition stays in place. The log shows a single load, and green.bmp is never opened
// or named.
TEST_F(SkinFile, ASecondTextureLineWithAKnownNameIsIgnored) {
    const log_lines log;
    ASSERT_TRUE(read("texture t red.bmp Width,Height 0,0\n"
                     "texture t green.bmp Width,Height 0,0\n"
                     "Blt a t Bit 0,0,4,4 0,0\n"));
    EXPECT_EQ(drawn("a", 0, 1, 1), red);
    EXPECT_EQ(log.count("loading texture"), 1u) << log.all();
    EXPECT_EQ(log.count("green.bmp"), 0u);
}

// The unknown texture's step is dropped from alias a, and alias b, which would have had only that
// step, is never created.
TEST_F(SkinFile, BltWithAnUnknownTextureAddsNothing) {
    ASSERT_TRUE(read("texture t red.bmp Width,Height 0,0\n"
                     "Blt a t Bit 0,0,4,4 0,0\n"
                     "Blt a nothing Bit 0,0,4,4 0,0\n"
                     "Blt b nothing Bit 0,0,4,4 0,0\n"));
    EXPECT_EQ(steps("a"), 1u);
    EXPECT_FALSE(skin_.get_alias("b"));
}

TEST_F(SkinFile, LinesAreClassifiedByTheirFirstCharacters) {
    const log_lines log;
    ASSERT_TRUE(read("texture t red.bmp Width,Height 0,0\n"
                     "Blt a t Bit 0,0,4,4 0,0\n"
                     "Aliasx b a\n"      // an alias line: only "Ali" is compared
                     "Alien c a\n"       // so is this
                     "BtnAliasing default b\n"
                     "blt d t Bit 0,0,4,4 0,0\n"   // letter case counts
                     " Blt e t Bit 0,0,4,4 0,0\n"  // so does a leading blank
                     "\n"
                     "# not a comment\n"));
    EXPECT_EQ(steps("b"), 1u);
    EXPECT_EQ(steps("c"), 1u);
    EXPECT_EQ(skin_.button_alias("default"), "b");
    EXPECT_FALSE(skin_.get_alias("d"));
    EXPECT_FALSE(skin_.get_alias("e"));
    EXPECT_EQ(log.count("unknown command"), 4u) << log.all();
    EXPECT_EQ(log.count("skin_data: unknown command (line 8: )"), 1u) << log.all();
}

// Each line here has one field too few or one too many. It is dropped without a log message, so
// the only thing defined is texture t.
TEST_F(SkinFile, LinesWithTheWrongNumberOfFieldsAreSkippedSilently) {
    const log_lines log;
    ASSERT_TRUE(read("texture t red.bmp Width,Height 0,0\n"
                     "texture u red.bmp Width,Height\n"
                     "texture v red.bmp Width,Height 0,0 extra\n"
                     "Blt a t Bit 0,0,4,4\n"
                     "Blt a t Mask 0,0,4,4 0,0 m/0,0 extra\n"
                     "Alias b\n"
                     "define x\n"
                     "BtnAlias default a extra\n"
                     "rotate r t\n"
                     "flip f t true\n"
                     "mask m t 4,4\n"));
    EXPECT_TRUE(skin_.get_texture("t"));
    for (const char* name : {"u", "v", "r", "f", "m"}) EXPECT_FALSE(skin_.get_texture(name)) << name;
    EXPECT_FALSE(skin_.get_alias("a"));
    EXPECT_FALSE(skin_.get_alias("b"));
    EXPECT_FALSE(skin_.button_alias("default"));
    EXPECT_EQ(log.count("unknown command"), 0u) << log.all();
}

// With load false, the second file's Alias, Blt and BtnAlias lines remove the alias or button
// named in their second field, whatever the remaining fields say. Texture lines are neither read
// nor used to remove anything.
TEST_F(SkinFile, TheLoadFlagFalseRemovesWhatTheLinesName) {
    ASSERT_TRUE(read("texture t red.bmp Width,Height 0,0\n"
                     "Blt a t Bit 0,0,4,4 0,0\n"
                     "Blt b t Bit 0,0,4,4 0,0\n"
                     "Blt keep t Bit 0,0,4,4 0,0\n"
                     "BtnAlias default a\n"
                     "BtnAlias desk b\n"));
    ASSERT_TRUE(read("texture g green.bmp Width,Height 0,0\n"
                     "Alias a anything\n"
                     "Blt b whatever Bit 0,0,1,1 0,0\n"
                     "BtnAlias default x\n",
                     false));
    EXPECT_FALSE(skin_.get_texture("g"));  // texture lines are ignored
    EXPECT_TRUE(skin_.get_texture("t"));   // and nothing is removed from the textures
    EXPECT_FALSE(skin_.get_alias("a"));
    EXPECT_FALSE(skin_.get_alias("b"));
    EXPECT_EQ(steps("keep"), 1u);
    EXPECT_FALSE(skin_.button_alias("default"));
    EXPECT_EQ(skin_.button_alias("desk"), "b");
}

// twice = 3 × 2 = 6. In the second file "side" is unknown and evaluates to 0, so side+1 gives 1.
TEST_F(SkinFile, DefinesAreVariablesOfTheirFileOnly) {
    ASSERT_TRUE(read("define side 3\n"
                     "define twice side*2\n"
                     "texture t bands.bmp twice,side 0,0\n"));
    ASSERT_TRUE(read("texture u bands.bmp side+1,1 0,0\n"));
    EXPECT_EQ(skin_.get_texture("t")->cell_width, 6);
    EXPECT_EQ(skin_.get_texture("t")->cell_height, 3);
    EXPECT_EQ(skin_.get_texture("u")->cell_width, 1);  // "side" is not known here
}

// Alias copies the steps that exist at that moment. A step added to a afterwards leaves b with 2
// steps. An alias of an unknown alias creates nothing.
TEST_F(SkinFile, AliasCopiesTheStepsOfAnotherAlias) {
    ASSERT_TRUE(read("texture t red.bmp Width,Height 0,0\n"
                     "Blt a t Bit 0,0,4,4 0,0\n"
                     "Blt a t Bit 4,0,4,4 0,0\n"
                     "Alias b a\n"
                     "Blt a t Bit 8,0,4,4 0,0\n"
                     "Alias c missing\n"));
    EXPECT_EQ(steps("a"), 3u);
    EXPECT_EQ(steps("b"), 2u);
    EXPECT_FALSE(skin_.get_alias("c"));
}

// The cell is 30 x 10, so bmWidth and bmHeight are 30 and 10. The mask field "t/bmWidth*2,9" names
// the mask texture before the slash and gives a = 60 and b = 9. An unrecognised mode word produces
// a tile step.
TEST_F(SkinFile, BltFieldsBecomeTheStep) {
    ASSERT_TRUE(read("texture t bands.bmp Width/3,Height/2 0,0\n"
                     "Blt a t Stretch 1,2,Right-3,Bottom-4 5,6,bmWidth,bmHeight\n"
                     "Blt a t Mask 0,0,1,1 7,8 t/bmWidth*2,9\n"
                     "Blt a t Alpha 0,0,1,1 1,1\n"
                     "Blt a t Other 0,0,1,1 1,1,2,2\n"));
    const auto alias = skin_.get_alias("a");
    ASSERT_TRUE(alias);
    ASSERT_EQ(alias->size(), 4u);
    using qor::ui::blt_mode;
    const auto& stretch = (*alias)[0];
    EXPECT_EQ(stretch.mode, blt_mode::stretch);
    EXPECT_EQ(stretch.x.number, 1);
    EXPECT_EQ(stretch.width, (qor::ui::skin_value{-3, 0x04}));
    EXPECT_EQ(stretch.height, (qor::ui::skin_value{-4, 0x08}));
    EXPECT_EQ(stretch.source_x, 5);
    EXPECT_EQ(stretch.source_y, 6);
    EXPECT_EQ(stretch.a, 30);  // bmWidth: the cell width
    EXPECT_EQ(stretch.b, 10);
    const auto& masked = (*alias)[1];
    EXPECT_EQ(masked.mode, blt_mode::masked);
    EXPECT_EQ(masked.mask_texture, "t");
    EXPECT_EQ(masked.a, 60);
    EXPECT_EQ(masked.b, 9);
    EXPECT_EQ((*alias)[2].mode, blt_mode::alpha);
    EXPECT_EQ((*alias)[3].mode, blt_mode::tile);
    EXPECT_EQ((*alias)[3].a, 0);  // a and b only for Stretch and Mask
}

// Lines are counted as follows: an empty file has 0 lines; a final line break adds no line; "\r\n"
// counts as one break; a lone "\r" counts as a break; and an empty line between breaks counts as a
// line.
TEST_F(SkinFile, TheLogNamesTheFileAndItsLines) {
    struct line_case {
        std::string text;
        std::size_t lines;
    };
    for (const line_case& c : {line_case{"", 0}, line_case{"define a 1", 1},
                               line_case{"define a 1\n", 1}, line_case{"define a 1\r\ndefine b 2\r\n", 2},
                               line_case{"define a 1\rdefine b 2\n\n", 3},
                               line_case{"define a 1\n\r\ndefine b 2", 3}}) {
        const log_lines log;
        ASSERT_TRUE(read(c.text));
        EXPECT_EQ(log.count("skin_data: reading file " + (folder_ / "skin.txt") + " lines " +
                            std::to_string(c.lines)),
                  1u)
            << log.all();
    }
}

// The backslash path and the lowercase "blue.bmp" still find pics/Blue.BMP.
TEST_F(SkinFile, TexturesAreFoundInSubfoldersWithBackslashesAndAnyLetterCase) {
    std::filesystem::create_directories(folder_.path() / "pics");
    skin_test::write_bmp(folder_ / "pics/Blue.BMP", picture(2, 2, false, [](int, int) { return blue; }));
    ASSERT_TRUE(read("texture t pics\\blue.bmp Width,Height 0,0\n"));
    EXPECT_TRUE(skin_.get_texture("t"));
}

TEST_F(SkinFile, AMissingSkinFileIsReportedAndChangesNothing) {
    const log_lines log;
    EXPECT_FALSE(skin_.read_skin_file(folder_.path().string(), "nothing.txt", true));
    EXPECT_EQ(log.count("cannot read skin file nothing.txt"), 1u) << log.all();
}

// The missing file is tried disk_texture_files::attempts times and each attempt logs code 2. One
// summary line then names texture t. The Blt line depending on t adds nothing, so alias a is
// absent as well.
TEST_F(SkinFile, AMissingTextureFileIsTriedAgainAndLogged) {
    const log_lines log;
    ASSERT_TRUE(read("texture t gone.bmp Width,Height 0,0\n"
                     "Blt a t Bit 0,0,4,4 0,0\n"));
    const std::string path = folder_ / "gone.bmp";
    EXPECT_EQ(log.count("skin_data: loading texture " + path), 1u) << log.all();
    EXPECT_EQ(log.count("skin_data: failed to loading texture " + path + " 2 ("),
              static_cast<std::size_t>(qor::ui::disk_texture_files::attempts))
        << log.all();
    EXPECT_EQ(log.count("skin_data: failed to loading texture t err 2"), 1u) << log.all();
    EXPECT_FALSE(skin_.get_texture("t"));
    EXPECT_FALSE(skin_.get_alias("a"));
}

// A 4-byte file is too short for a BMP header. It is refused after a single attempt, with code 22
// and the reason in the log.
TEST_F(SkinFile, ABrokenTextureFileIsRefusedOnceWithItsReason) {
    skin_test::write_file(folder_ / "broken.bmp", {'B', 'M', 0, 0});
    const log_lines log;
    ASSERT_TRUE(read("texture t broken.bmp Width,Height 0,0\n"));
    EXPECT_EQ(log.count("failed to loading texture " + (folder_ / "broken.bmp") +
                        " 22 (the file is too short for a BMP header)"),
              1u)
        << log.all();
    EXPECT_EQ(log.count("failed to loading texture t err 22"), 1u) << log.all();
}

// The alpha surface stores colour multiplied by alpha: 0xFF × 0x80 / 0xFF gives 0x80 red at alpha
// 0x80. The opaque bitmap keeps full red.
TEST_F(SkinFile, ThirtyTwoBitFilesKeepTheirAlpha) {
    skin_test::write_bmp(folder_ / "glass.bmp",
                         picture(2, 1, true, [](int x, int) { return x == 0 ? 0x80FF0000u : 0x00000000u; }));
    ASSERT_TRUE(read("texture g glass.bmp Width,Height 0,0\n"));
    const auto texture = skin_.get_texture("g");
    ASSERT_TRUE(texture && texture->has_alpha());
    EXPECT_EQ(texture->alpha.pixel(0, 0), 0x80800000u);  // premultiplied
    EXPECT_EQ(texture->alpha.pixel(1, 0), 0x00000000u);
    EXPECT_EQ(texture->bitmap.pixel(0, 0), red);  // the opaque picture keeps the colour
}

}  // namespace
