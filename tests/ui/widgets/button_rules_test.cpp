// The rules of skinned buttons as tables: kinds, texts, the state that
// shows, image placement, and the plain reading of control markup.

#include <gtest/gtest.h>

#include "platform/wsl/constants.h"
#include "ui/widgets/button_rules.h"
#include "ui/widgets/markup_text.h"

namespace {

using namespace qor::ui;

// The kind comes from the style's button type while flags such as BS_LEFTTEXT leave it alone, so
// an automatic radio button with left text is still a radio button. Default and owner-drawn push
// buttons count as push buttons, and only the AUTO styles are marked automatic.
TEST(ButtonRules, KindsAndAutomaticFromTheStyle) {
    const struct {
        std::uint32_t style;
        button_kind kind;
        bool automatic;
    } cases[] = {
        {wsl::BS_PUSHBUTTON, button_kind::push_button, false},
        {wsl::BS_DEFPUSHBUTTON, button_kind::push_button, false},
        {wsl::BS_OWNERDRAW, button_kind::push_button, false},
        {wsl::BS_GROUPBOX, button_kind::group_box, false},
        {wsl::BS_RADIOBUTTON, button_kind::radio_button, false},
        {wsl::BS_AUTORADIOBUTTON | wsl::BS_LEFTTEXT, button_kind::radio_button, true},
        {wsl::BS_CHECKBOX, button_kind::check_box, false},
        {wsl::BS_AUTOCHECKBOX, button_kind::check_box, true},
        {wsl::BS_3STATE, button_kind::check_box, false},
        {wsl::BS_AUTO3STATE, button_kind::check_box, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(button_kind_of(c.style), c.kind) << c.style;
        EXPECT_EQ(button_is_automatic(c.style), c.automatic) << c.style;
    }
}

// Only the first comma splits the text and only the first ampersand is dropped, so "a&b&c,d,e"
// gives "ab&c" and "d,e". Normal, hover and disabled show the first part, while focus and pressed
// show the second. A text without a comma shows the same in all five. For a push button each part
// also gets the bold white markup in front.
TEST(ButtonRules, TextsSplitAtTheFirstCommaWithoutTheFirstAmpersand) {
    const struct {
        const char* text;
        bool push;
        const char* first;
        const char* second;
    } cases[] = {
        {"Connect,Connecting", false, "Connect", "Connecting"},
        {"&Save", false, "Save", "Save"},
        {"a&b&c,d,e", false, "ab&c", "d,e"},
        {"", false, "", ""},
        {"Go,Stop", true, "<b><font color=FFFFFF>Go", "<b><font color=FFFFFF>Stop"},
    };
    for (const auto& c : cases) {
        const button_texts texts = button_texts_of(c.text, c.push);
        EXPECT_EQ(texts.normal, c.first) << c.text;
        EXPECT_EQ(texts.hover, c.first) << c.text;
        EXPECT_EQ(texts.disabled, c.first) << c.text;
        EXPECT_EQ(texts.focus, c.second) << c.text;
        EXPECT_EQ(texts.pressed, c.second) << c.text;
    }
}

// Pressed wins over hover, hover over focus, focus over disabled.
TEST(ButtonRules, StateOrderIsPressedHoverFocusDisabledNormal) {
    // Each row sets its winning flag together with some lower-ranked ones, so a wrong order of the
    // checks shows up as a wrong state.
    const struct {
        bool focused, pressed, hovering, disabled;
        int state;
    } cases[] = {
        {true, true, true, true, pressed},    {false, true, false, false, pressed},
        {true, false, true, true, hover},     {false, false, true, false, hover},
        {true, false, false, true, focus},    {true, false, false, false, focus},
        {false, false, false, true, disabled}, {false, false, false, false, normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(button_state_of(c.focused, c.pressed, c.hovering, c.disabled), c.state)
            << c.focused << c.pressed << c.hovering << c.disabled;
    }
}

// Per axis the offset is half the spare room plus one pixel when the image is smaller. With a box
// of 40 x 30 and an image of 20 x 10, (40-20)/2+1 = 11 and (30-10)/2+1 = 11. With a box of 41 x 30
// and an image of 20 x 30, the width gives 21/2+1 = 11 and the height, with no spare room, gives 0
// without the extra pixel.
TEST(ButtonRules, ImagesAreCentredOnePixelFurtherWhenSmaller) {
    EXPECT_EQ(centred_image({40, 30}, {20, 10}), (wsl::point{11, 11}));
    EXPECT_EQ(centred_image({40, 30}, {40, 30}), (wsl::point{0, 0}));
    EXPECT_EQ(centred_image({41, 30}, {20, 30}), (wsl::point{11, 0}));
}

TEST(MarkupText, PlainReadingKeepsBoldColourAndLineBreaks) {
    const plain_markup white = read_plain_markup("<b><font color=FFFFFF>Connect");
    EXPECT_EQ(white.text, "Connect");
    EXPECT_TRUE(white.bold);
    EXPECT_EQ(white.colour, wsl::rgb(255, 255, 255));
    // Tags are matched without regard to case and take a quoted "#rrggbb" colour. <br> becomes a
    // line break and </font> is dropped. A '<' that starts no tag, as in "a < b", stays in the
    // text.
    const plain_markup red = read_plain_markup("one<br>two <FONT COLOR=\"#ff0000\">red</font> a < b");
    EXPECT_EQ(red.text, "one\ntwo red a < b");
    EXPECT_FALSE(red.bold);
    EXPECT_EQ(red.colour, wsl::rgb(255, 0, 0));
    // A colour that cannot be read as hex leaves the colour unset rather than black.
    EXPECT_EQ(read_plain_markup("<font color=zz>x").colour, std::nullopt);
}

}  // namespace
