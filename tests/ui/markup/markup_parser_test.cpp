// The dialog markup parser: the tree it reads (texts around children,
// attributes quoted, unquoted, escaped and with entities), the first error
// with what was read before it, and the style names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/markup/markup_parser.h"
#include "ui/markup/style_names.h"

namespace {

using qor::ui::markup_error_code;
using qor::ui::markup_node;
using qor::ui::parse_markup;

TEST(MarkupParser, ReadsElementsTextsAndAttributes) {
    // Covers blanks around '=', &amp; decoded, unquoted and single-quoted values, \" inside
    // quotes, trimmed text, text after a child ignored, a self-closing child, \< in text, and
    // trailing text after the root.
    const auto document = parse_markup(
        "  <dialog title = \"Tom &amp; Jerry\" width=200 style='WS_CAPTION'>\n"
        "    Caption text\n"
        "    <Button id=IDOK title=\"say \\\"yes\\\"\" result=agree>true</Button>\n"
        "    ignored text between children\n"
        "    <Static image=logo.bmp />\n"
        "    <data result=who>  a\\<b  </data>\n"
        "  </dialog> trailing text");
    ASSERT_TRUE(document.complete()) << document.error.text;
    const markup_node& dialog = document.root;
    EXPECT_EQ(dialog.name, "dialog");
    EXPECT_EQ(dialog.text, "Caption text");
    EXPECT_EQ(dialog.attribute("title"), "Tom & Jerry");
    EXPECT_EQ(dialog.attribute("width"), "200");
    EXPECT_EQ(dialog.attribute("style"), "WS_CAPTION");
    // A missing attribute tests false, unlike an empty one.
    EXPECT_FALSE(dialog.attribute("height"));
    ASSERT_EQ(dialog.children.size(), 3u);
    const markup_node& button = dialog.children[0];
    EXPECT_EQ(button.name, "Button");
    EXPECT_EQ(button.text, "true");
    EXPECT_EQ(button.attribute("title"), "say \"yes\"");
    EXPECT_EQ(button.attribute_or("result", ""), "agree");
    EXPECT_EQ(dialog.children[1].name, "Static");
    EXPECT_EQ(dialog.children[1].attribute("image"), "logo.bmp");
    EXPECT_TRUE(dialog.children[1].children.empty());
    EXPECT_EQ(dialog.children[2].text, "a<b");
    // An unquoted value runs to a blank or '>': "/>" right after it is part
    // of the value, and the element then needs its end tag.
    const auto unclosed = parse_markup("<a><b v=x/></a>");
    // The child is still kept in the tree even though the error is reported.
    EXPECT_EQ(unclosed.root.children.at(0).attribute("v"), "x/");
    EXPECT_EQ(unclosed.error.code, markup_error_code::mismatched_end_tag);
}

TEST(MarkupParser, TextComesFromBeforeTheFirstChildOrElseAfterOne) {
    struct text_case {
        const char* markup;
        const char* text;
    };
    // Text before the first child wins; without it, the text right after the first child is used,
    // not a later one.
    for (const text_case& test : std::vector<text_case>{
             {"<a>before<b/>after</a>", "before"},
             {"<a><b/>after<c/>later</a>", "after"},
             {"<a><b/><c/></a>", ""},
             {"<a x y=1>t</a>", "t"},
         }) {
        SCOPED_TRACE(test.markup);
        const auto document = parse_markup(test.markup);
        EXPECT_TRUE(document.complete()) << document.error.text;
        EXPECT_EQ(document.root.text, test.text);
    }
    // An attribute without '=' has an empty value, also right before '>' or
    // "/>"; a name may occur twice.
    const auto document = parse_markup("<a flag id=1 id=2 last><b empty/></a>");
    ASSERT_TRUE(document.complete()) << document.error.text;
    EXPECT_EQ(document.root.attribute("flag"), "");
    // With a duplicated name, the first value is the one returned.
    EXPECT_EQ(document.root.attribute("id"), "1");
    EXPECT_EQ(document.root.attribute("last"), "");
    EXPECT_EQ(document.root.children.at(0).attribute("empty"), "");
}

TEST(MarkupParser, TheFirstErrorIsKeptWithWhatWasReadBeforeIt) {
    struct error_case {
        const char* markup;
        markup_error_code code;
        const char* text;
        std::size_t children;  // of the root, as far as they were read
    };
    // The error texts are compared exactly as the parser writes them; children counts include an
    // element left open by the error, so the first case has Button and Edit.
    for (const error_case& test : std::vector<error_case>{
             {"<dialog><Button/><Edit></Static></dialog>", markup_error_code::mismatched_end_tag,
              "'<Edit> ... </Static>' is not wel-formed.", 2},
             {"<dialog><Button/>", markup_error_code::missing_end_tag,
              "it must be closed with </dialog>", 1},
             {"<dialog>text", markup_error_code::missing_end_tag,
              "dialog must be closed with </dialog>", 0},
             {"<dialog><Edit/ ></dialog>", markup_error_code::element_not_closed,
              "Element must be closed.", 1},
             {"<dialog><Edit title", markup_error_code::bad_attribute, "<Edit> attribute has error ", 1},
             {"<dialog><Edit title=x", markup_error_code::missing_end_tag,
              "Edit must be closed with </Edit>", 1},
             {"<dialog></dialog", markup_error_code::missing_end_tag,
              "it must be closed with </dialog>", 0},
         }) {
        SCOPED_TRACE(test.markup);
        const auto document = parse_markup(test.markup);
        EXPECT_FALSE(document.complete());
        EXPECT_EQ(document.error.code, test.code);
        EXPECT_EQ(document.error.text, test.text);
        // Even on error the root keeps the name it was read with.
        EXPECT_EQ(document.root.name, "dialog");
        EXPECT_EQ(document.root.children.size(), test.children);
    }
    // No element at all: an empty root, and no error.
    EXPECT_TRUE(parse_markup("just text").complete());
    EXPECT_EQ(parse_markup("just text").root.name, "");
}

TEST(MarkupParser, DeepNestingIsAnErrorNotACrash) {
    std::string markup;
    while (markup.size() + 3 <= qor::ui::max_markup_bytes) markup += "<a>";
    const auto document = parse_markup(markup);
    EXPECT_EQ(document.error.code, markup_error_code::nesting_too_deep);
    EXPECT_EQ(document.root.name, "a");
}

TEST(MarkupParser, AnOversizedMarkupIsRefusedWhole) {
    // Tags plus max_markup_bytes of text exceed the limit, so nothing is parsed and the root stays
    // empty.
    const std::string markup = "<a>" + std::string(qor::ui::max_markup_bytes, 'x') + "</a>";
    const auto document = parse_markup(markup);
    EXPECT_EQ(document.error.code, markup_error_code::too_large);
    EXPECT_EQ(document.root.name, "");
}

TEST(MarkupParser, EntitiesAreDecodedOnceInTableOrder) {
    // "&amp;lt;" becomes "&lt;", not "<", because each entity is decoded once; &#39; and &apos;
    // both give '; unknown &copy; and a lone & stay as they are.
    EXPECT_EQ(qor::ui::decode_entities("&amp;lt; &quot;&#39;&apos;&lt;&gt; &copy; &"),
              "&lt; \"''<> &copy; &");
}

TEST(StyleNames, NamesAddTheirBitsWhereverTheyStand) {
    struct style_case {
        const char* text;
        std::uint32_t style;
    };
    // Known names are OR-ed in whatever separates them; numbers add their value; IDOK and IDCANCEL
    // give 1 and 2; unknown words and a number too large to fit add nothing, so "99999999999
    // SS_CENTER" gives 0x1.
    for (const style_case& test : std::vector<style_case>{
             {"CBS_DROPDOWNLIST", 0x3},
             {"WS_CAPTION|WS_SYSMENU", 0xC80000},
             {"WS_SYSMENU and WS_CAPTION", 0xC80000},
             {"12 WS_BORDER", 12 | 0x800000},
             {"IDOK", 1},
             {"IDCANCEL", 2},
             {"1000", 1000},
             {"ES_MULTILINE ES_WANTRETURN WS_VSCROLL", 0x4 | 0x1000 | 0x200000},
             {"WS_EX_CLIENTEDGE", 0x200},
             {"", 0},
             {"nothing known", 0},
             {"99999999999 SS_CENTER", 0x1},
         }) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(qor::ui::style_from_names(test.text), test.style);
    }
}

}  // namespace
