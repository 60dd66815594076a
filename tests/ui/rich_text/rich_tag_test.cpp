// Reading the tags of rich text and the runs they make: exact matching,
// what an unreadable or unfinished tag does, and appending to a text.

#include <gtest/gtest.h>

#include "ui/rich_text/rich_document.h"
#include "ui/rich_text/rich_tag.h"

namespace {

using namespace qor::ui;

struct tag_case {
    const char* text;
    bool is_tag;
    rich_tag_kind kind;
    std::size_t length;
};

// Each input must be matched exactly as spelled: case, a space or an unknown name makes it
// ordinary text, and the tag has to begin at the first character, as "x<b>" shows.
TEST(RichTag, ReadsEachTagExactlyAsWritten) {
    const tag_case cases[] = {
        {"<br>x", true, rich_tag_kind::line_break, 4},
        {"<cl>", true, rich_tag_kind::reset, 4},
        {"<b>bold", true, rich_tag_kind::bold_on, 3},
        {"</b>", true, rich_tag_kind::bold_off, 4},
        {"<i>", true, rich_tag_kind::italic_on, 3},
        {"</i>", true, rich_tag_kind::italic_off, 4},
        {"</a>", true, rich_tag_kind::link_end, 4},
        {"<font color=ff0000>x", true, rich_tag_kind::colour, 19},
        {"<font size=89>x", true, rich_tag_kind::size, 14},
        {"<a href=\"http://x/\">x", true, rich_tag_kind::link_start, 20},
        {"<img src=\"18\">", true, rich_tag_kind::image, 14},
        // Case, spaces and unknown names are ordinary text.
        {"<B>", false, {}, 0},
        {"<BR>", false, {}, 0},
        {"<br >", false, {}, 0},
        {"<u>", false, {}, 0},
        {"<font face=x>", false, {}, 0},
        {"<a href=x>", false, {}, 0},
        {"< b>", false, {}, 0},
        {"<", false, {}, 0},
        {"x<b>", false, {}, 0},
        // Without the closing '>' (or quote and '>') a tag is text.
        {"<font color=ff0000", false, {}, 0},
        {"<font size=200", false, {}, 0},
        {"<a href=\"http://x/\"", false, {}, 0},
        {"<a href=\"http://x/>", false, {}, 0},
        {"<img src=\"18\"", false, {}, 0},
        {"<b", false, {}, 0},
    };
    // All rows share one test body, so SCOPED_TRACE labels any failure with the row's input text.
    for (const tag_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<rich_tag> tag = read_rich_tag(c.text);
        // ASSERT leaves the test at the first presence mismatch, so tag-> is never used on an
        // empty optional.
        ASSERT_EQ(tag.has_value(), c.is_tag);
        // Rows that are not tags carry no kind or length worth checking; their zero-initialised
        // fields are skipped.
        if (!tag) continue;
        EXPECT_EQ(tag->kind, c.kind);
        EXPECT_EQ(tag->length, c.length);
    }
}

// Every row here is read as a tag; only its value may be missing: rrggbb for colours, percent for
// sizes, and argument for the quoted text of href or src.
TEST(RichTag, ReadsColoursSizesAndArguments) {
    struct value_case {
        const char* text;
        std::optional<std::uint32_t> rrggbb;
        std::optional<int> percent;
        const char* argument;
    };
    // Spaces around '=' are accepted and hex digits may be mixed case ("007cC3" gives 0x007CC3),
    // while bad digits, too few digits, a missing '=' or an impossible size leave the value empty
    // yet keep the tag and its full length.
    const value_case cases[] = {
        {"<font color=ff8040>", 0xFF8040, {}, ""},
        {"<font color=007cC3>", 0x007CC3, {}, ""},
        {"<font color = 00ff00 >", 0x00FF00, {}, ""},
        {"<font color=zz0000>", {}, {}, ""},    // unreadable digits: no colour
        {"<font color=ff00>", {}, {}, ""},      // too few digits
        {"<font color ff0000>", {}, {}, ""},    // no "="
        {"<font size=200>", {}, 200, ""},
        {"<font size=>", {}, {}, ""},           // no number
        {"<font size=big>", {}, {}, ""},
        {"<font size=99999999>", {}, {}, ""},   // no size a font can take
        {"<a href=\"https://example.org/a?b=1\">", {}, {}, "https://example.org/a?b=1"},
        {"<a href=\"\">", {}, {}, ""},
        {"<img src=\"logo\">", {}, {}, "logo"},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<rich_tag> tag = read_rich_tag(c.text);
        ASSERT_TRUE(tag.has_value());
        EXPECT_EQ(tag->rrggbb, c.rrggbb);
        EXPECT_EQ(tag->percent, c.percent);
        EXPECT_EQ(tag->argument, c.argument);
        EXPECT_EQ(tag->length, std::string_view(c.text).size());
    }
}

// Flattens a document into one string per item so whole sequences compare with ==: a line break
// becomes "<br>", an image its argument in square brackets, and any other item its text.
std::vector<std::string> run_texts(const rich_document& document) {
    std::vector<std::string> texts;
    for (const rich_item& item : document.items()) {
        texts.push_back(item.kind == rich_item_kind::line_break ? "<br>"
                        : item.kind == rich_item_kind::image    ? "[" + item.text + "]"
                                                                : item.text);
    }
    return texts;
}

TEST(RichDocument, BoldTagsSetAndClearTheWeight) {
    // Tags make no items of their own: "<b>one</b> two" yields exactly two runs, split where the
    // weight changes.
    const rich_document document("<b>one</b> two");
    ASSERT_EQ(run_texts(document), (std::vector<std::string>{"one", " two"}));
    // Boldness is not stored directly but comes from the font a style derives from a base font, so
    // it is checked through font(base).
    const wsl::font_spec base = wsl::dialog_font();
    EXPECT_TRUE(document.items()[0].style.font(base).bold);
    EXPECT_FALSE(document.items()[1].style.font(base).bold);
}

TEST(RichDocument, SizesMultiplyAndResetRestoresTheContext) {
    // Trace: size=200 gives b a scale of 2.0, size=50 halves it to 1.0 for c, and <cl> drops the
    // colour, italics and scale; size=0 and size=x change nothing, so e, f and g share one style
    // and join into the single run "efg".
    const rich_document document(
        "a<font size=200>b<font size=50>c<font color=ff0000><i>d<cl>e<font size=0>f<font size=x>g");
    const std::vector<rich_item>& items = document.items();
    ASSERT_EQ(run_texts(document), (std::vector<std::string>{"a", "b", "c", "d", "efg"}));
    EXPECT_DOUBLE_EQ(items[1].style.scale, 2.0);
    EXPECT_DOUBLE_EQ(items[2].style.scale, 1.0);  // 200 then 50: the height before both
    EXPECT_EQ(items[3].style.colour, wsl::rgb(255, 0, 0));
    EXPECT_EQ(items[3].style.italic, true);
    EXPECT_EQ(items[4].style, rich_style{});  // <cl>: the context's font and colour
    // A default style keeps whatever colour its context passes in, here rgb(1, 2, 3).
    EXPECT_EQ(items[4].style.text_colour(wsl::rgb(1, 2, 3)), wsl::rgb(1, 2, 3));
}

TEST(RichDocument, SizesStayWithinBounds) {
    // Forty tags of 999 percent and then eighty of 1 percent would drive the scale far out of
    // range; the scale is expected to stop at max_rich_scale and then at min_rich_scale.
    std::string markup;
    for (int i = 0; i < 40; ++i) markup += "<font size=999>";
    markup += "big";
    for (int i = 0; i < 80; ++i) markup += "<font size=1>";
    markup += "small";
    const rich_document document(markup);
    // Only the two texts make items, since the tags in between produce none.
    ASSERT_EQ(document.items().size(), 2u);
    EXPECT_DOUBLE_EQ(document.items()[0].style.scale, max_rich_scale);
    EXPECT_DOUBLE_EQ(document.items()[1].style.scale, min_rich_scale);
}

TEST(RichDocument, LinksUnderlineAndImagesAndBreaksAreItems) {
    // The trailing <cl> adds no item because no text follows it.
    const rich_document document("<a href=\"http://a/\">go</a> on<br><img src=\"icon\">x<cl>");
    ASSERT_EQ(run_texts(document), (std::vector<std::string>{"go", " on", "<br>", "[icon]", "x"}));
    ASSERT_EQ(document.links(), (std::vector<std::string>{"http://a/"}));
    // style.link indexes links(): 0 is the first link, -1 means the run is outside any link, and
    // only linked runs are underlined.
    EXPECT_EQ(document.items()[0].style.link, 0);
    EXPECT_TRUE(document.items()[0].style.font(wsl::dialog_font()).underline);
    EXPECT_EQ(document.items()[1].style.link, -1);
    EXPECT_FALSE(document.items()[1].style.font(wsl::dialog_font()).underline);
}

TEST(RichDocument, UnfinishedAndUnknownTagsAreText) {
    // A lone '<', an unknown <u> pair and tags never closed with '>' all stay literal, so the
    // whole input is one run with the default style.
    const rich_document document("1 < 2 <u>x</u> <font size=200 <b");
    ASSERT_EQ(run_texts(document), (std::vector<std::string>{"1 < 2 <u>x</u> <font size=200 <b"}));
    EXPECT_EQ(document.items()[0].style, rich_style{});
}

// rich_tag_may_complete is true for a text that more characters could still turn into a tag:
// "<fon" can grow into "<font", while "<x", "<font face", an unquoted href, a space after '<' and
// a finished tag such as "<b>" give false.
TEST(RichTag, KnowsWhatMayStillBecomeATag) {
    const std::pair<const char*, bool> cases[] = {
        {"<", true}, {"<b", true}, {"</", true}, {"<fon", true}, {"<font size=20", true},
        {"<font color=ff", true}, {"<a href=\"http://x/", true}, {"<a href=\"x\"", true},
        {"<img src=\"18", true}, {"<b>", false}, {"<u>", false}, {"<x", false}, {"<font face", false},
        {"<a href=x", false}, {"< b", false},
    };
    for (const auto& [text, may] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rich_tag_may_complete(text), may);
    }
}

TEST(RichDocument, AppendingReadsLikeTheWholeText) {
    // Each pair is split at a point where a tag, a quoted argument or a plain '<' is left open, so
    // append must carry the unfinished part over to the next text.
    const std::pair<const char*, const char*> parts[] = {
        {"<b>one", "</b> two"},
        {"x <b", "> bold"},                       // a tag split over the two parts
        {"<font size=200", "> y"},
        {"<a href=\"http://a/", "\">link</a>"},
        {"a < b", " and <i>c"},
        {"<cl><br>one", "<cl><br>two"},
        // A link tag whose end comes only with the second part, after other tags.
        {"<b>x <a href=\"u<font size=150>big<font size=50>", " y\">z</a>"},
        {"a <img src=\"18<br>b", "\"> c"},
        {"<a href=\"no end <b>bold</b> ", "still none"},
    };
    for (const auto& [first, second] : parts) {
        // The trace shows where the split falls, marked by '|'.
        SCOPED_TRACE(std::string(first) + "|" + second);
        rich_document appended(first);
        appended.append(second);
        // The reference reads the two parts joined into one string in a single pass.
        const rich_document whole(std::string(first) + second);
        EXPECT_EQ(run_texts(appended), run_texts(whole));
        // Sizes are asserted before indexing, so the style loop never reads past the end of either
        // item list.
        ASSERT_EQ(appended.items().size(), whole.items().size());
        for (std::size_t i = 0; i < whole.items().size(); ++i) {
            EXPECT_EQ(appended.items()[i].style, whole.items()[i].style);
        }
        // Links and the stored markup must also match, so appending neither duplicates nor loses a
        // link or any characters.
        EXPECT_EQ(appended.links(), whole.links());
        EXPECT_EQ(appended.markup(), whole.markup());
    }
}

}  // namespace
