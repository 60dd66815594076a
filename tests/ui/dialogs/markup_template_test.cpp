// Building a dialog template from parsed markup: geometry, styles, ids from
// the process-wide counter, "controlID" for controls that need one, and the
// replacements applied to "data" texts.

#include <gtest/gtest.h>

#include "platform/wsl/constants.h"
#include "ui/dialogs/markup_template.h"
#include "ui/markup/markup_parser.h"

namespace {

using namespace qor::ui;

// The root's attributes become the dialog header, and width wins over right: left 10 plus width
// 100 gives a right edge of 110, while bottom 60 is taken as written. The entity "&amp;" in the
// title arrives decoded as "&".
TEST(MarkupTemplate, DialogHeaderFromTheRoot) {
    markup_node root = parse_markup(
        R"(<dialog left="10" top="20" right="50" bottom="60" width="100" title="Ask &amp; go"
                   style="WS_CAPTION WS_SYSMENU" ex-style="8" fontName="Sans" fontSize="10"></dialog>)")
                           .root;
    const dialog_template layout = build_markup_template(root, {});
    EXPECT_EQ(layout.bounds, (wsl::rect{10, 20, 110, 60}));
    EXPECT_EQ(layout.title, "Ask & go");
    // The expected literal is the two named styles WS_CAPTION and WS_SYSMENU ORed together, with
    // WS_VISIBLE added on top, so style names are looked up and combined rather than parsed as
    // numbers.
    EXPECT_EQ(layout.style, 0xC80000u | wsl::WS_VISIBLE);
    EXPECT_EQ(layout.ex_style, 8u);
    EXPECT_EQ(layout.font_name, "Sans");
    EXPECT_EQ(layout.font_points, 10);
    EXPECT_TRUE(layout.items.empty());

    markup_node no_size = parse_markup(R"(<dialog fontName="Sans"></dialog>)").root;
    // With fontName alone, font_points stays 0.
    EXPECT_EQ(build_markup_template(no_size, {}).font_points, 0) << "a font needs both attributes";
}

// Five controls follow one data element, and two buttons carry named ids, so one dialog covers
// item order, style building, counted ids and explicit ids.
TEST(MarkupTemplate, ControlsInOrderWithStylesAndIds) {
    markup_node root = parse_markup(
        R"(<dialog>
             <Static title="Name:" left="5" top="5" width="40" height="10"/>
             <static title="plain"/>
             <Edit result="name" style="ES_PASSWORD" exstyle="WS_EX_CLIENTEDGE">x</Edit>
             <data result="who">%USER%</data>
             <Button id="IDOK" title="OK" style="1"/>
             <Button id="IDCANCEL" title="Cancel"/>
           </dialog>)")
                           .root;
    const dialog_template layout = build_markup_template(root, {});
    // The six children yield five items because the data element is skipped.
    ASSERT_EQ(layout.items.size(), 5u) << "data items are no controls";
    const dialog_item& label = layout.items[0];
    EXPECT_EQ(label.class_name, "Static");
    EXPECT_EQ(label.text, "Name:");
    // Bounds come from left/top plus width/height: 5+40 gives 45 and 5+10 gives 15.
    EXPECT_EQ(label.bounds, (wsl::rect{5, 5, 45, 15}));
    EXPECT_EQ(label.style, wsl::WS_VISIBLE | wsl::WS_CHILD | wsl::WS_TABSTOP)
        << "only the exact name \"static\" is no tab stop";
    EXPECT_EQ(layout.items[1].style, wsl::WS_VISIBLE | wsl::WS_CHILD);
    const dialog_item& field = layout.items[2];
    // ES_PASSWORD comes from the style attribute, and the usual visible, child and tab-stop bits
    // are added to it.
    EXPECT_EQ(field.style, wsl::ES_PASSWORD | wsl::WS_VISIBLE | wsl::WS_CHILD | wsl::WS_TABSTOP);
    // The exstyle name WS_EX_CLIENTEDGE resolves to 0x200.
    EXPECT_EQ(field.ex_style, 0x200u);
    EXPECT_EQ(field.id, label.id + 2) << "ids without an id attribute are consecutive";
    EXPECT_EQ(layout.items[1].id, label.id + 1);
    // The counter is process-wide, so its exact value depends on which tests ran before; only the
    // lower bound is fixed.
    EXPECT_GE(label.id, 1000);
    EXPECT_EQ(layout.items[3].id, wsl::IDOK);
    EXPECT_EQ(layout.items[3].style & 0xF, 1u) << "a plain number adds to the style";
    EXPECT_EQ(layout.items[4].id, wsl::IDCANCEL);

    // Only the control with a result is found again by its id.
    EXPECT_FALSE(root.children[0].attribute("controlID"));
    EXPECT_EQ(root.children[2].attribute_or("controlID", ""), std::to_string(field.id));

    markup_node next = parse_markup(R"(<dialog><Button title="a"/></dialog>)").root;
    // The next counted id is field.id + 1, so neither the data element nor the buttons with named
    // ids used up a value after the Edit.
    EXPECT_EQ(build_markup_template(next, {}).items[0].id, field.id + 1)
        << "a second dialog continues the numbering";
}

// Each of image, bcolor, tcolor and brush makes the control get a controlID even without a result
// attribute; a plain title does not.
TEST(MarkupTemplate, ControlsWithColoursOrPicturesGetTheirIdRecorded) {
    markup_node root = parse_markup(
        R"(<dialog><Static image="a.png"/><Static bcolor="255"/><Static tcolor="1"/>
                   <Static brush="0"/><Static title="none"/></dialog>)")
                           .root;
    // The returned template is dropped; only the ids written back into root are checked.
    build_markup_template(root, {});
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(root.children[i].attribute("controlID")) << i;
    EXPECT_FALSE(root.children[4].attribute("controlID"));
}

TEST(MarkupTemplate, ReplacementsInDataTexts) {
    // The replacement pairs are applied in list order, one pair over the whole text before the
    // next. In "x%A%%B%", the first pair gives "x%B%%B%" and the second turns both into "xbb". An
    // empty search string leaves the text as it was.
    const struct {
        const char* text;
        text_replacements pairs;
        const char* expected;
    } cases[] = {
        {"Hello %N%, %N%!", {{"%N%", "Ann"}}, "Hello Ann, Ann!"},
        {"aa", {{"a", "aa"}}, "aaaa"},  // the search goes on after the inserted value
        {"same", {{"same", "same"}}, "same"},
        {"x%A%%B%", {{"%A%", "%B%"}, {"%B%", "b"}}, "xbb"},
        {"none", {{"", "z"}}, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(apply_replacements(c.text, c.pairs), c.expected) << c.text;

    markup_node root = parse_markup(R"(<dialog><data result="r">id %ID%</data><Edit>%ID%</Edit></dialog>)").root;
    // The pair also matches the Edit's text, but only the data element's text is rewritten in the
    // tree.
    build_markup_template(root, {{"%ID%", "42"}});
    EXPECT_EQ(root.children[0].text, "id 42");
    EXPECT_EQ(root.children[1].text, "%ID%") << "only data texts are replaced";
}

}  // namespace
