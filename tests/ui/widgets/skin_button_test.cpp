// Skinned buttons in the headless backend with our default skin: a dialog's
// buttons are skinned with it, each state shows its own colour class, a
// click reaches the parent, hovering shows the tooltip on the tenth tick,
// automatic radio buttons keep one checked per group, a right click is
// posted to the parent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/wsl/wsl.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/frames/skin_frame.h"
#include "ui/frames/tooltip.h"
#include "ui/language.h"
#include "ui/skin/skin_data.h"
#include "ui/widgets/button_control.h"
#include "ui/widgets/skin_button.h"

namespace {

using wsl_test::pump;

using namespace wsl;
using namespace qor::ui;

// The mean colour of a small patch is within `tolerance` of 0xRRGGBB.
::testing::AssertionResult patch_near(const bitmap& picture, const rect& patch,
                                      std::uint32_t rrggbb, int tolerance = 30) {
    // Sums each channel over the patch in long and divides only at the end, so the mean is
    // truncated toward zero; a 6 by 6 patch gives n = 36, and an empty patch (n = 0) always fails.
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = patch.top; y < patch.bottom; ++y) {
        for (int x = patch.left; x < patch.right; ++x) {
            const colour c = picture.colour_at(x, y);
            r += red_of(c);
            g += green_of(c);
            b += blue_of(c);
            ++n;
        }
    }
    // Splits the expected colour into channels by shifting and masking, e.g. 0x102030 gives er =
    // 16, eg = 32, eb = 48; each channel's mean must be within tolerance on its own.
    const long er = rrggbb >> 16, eg = (rrggbb >> 8) & 0xFF, eb = rrggbb & 0xFF;
    if (n > 0 && std::labs(r / n - er) <= tolerance && std::labs(g / n - eg) <= tolerance &&
        std::labs(b / n - eb) <= tolerance)
        return ::testing::AssertionSuccess();
    // The failure message prints the measured means in hex, or 0,0,0 when the patch held no
    // pixels, so it can be compared directly with the expected 0xRRGGBB.
    return ::testing::AssertionFailure() << "mean colour " << std::hex << (n ? r / n : 0) << ","
                                         << (n ? g / n : 0) << "," << (n ? b / n : 0);
}

class SkinnedButtons : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any test: the skin file and English texts are loaded
    // and skinned buttons installed a single time, so every test sees the same skin and language.
    static void SetUpTestSuite() {
        ASSERT_TRUE(program_skin().read_skin_file(QOR_DATA_DIR, skin_file_name, true));
        program_language_texts().load_language_files(QOR_DATA_DIR, {"English"}, true);
        program_language_texts().set_current_language("English");
        install_skinned_buttons();
    }

    void SetUp() override {
        // The static counter gives each test its own window class name, which TearDown unregisters
        // again after the window is gone.
        class_name_ = "buttons_parent_" + std::to_string(++count_);
        // The procedure captures this, so WM_COMMAND wparams and right-click wparams land in the
        // current test's vectors; all messages still reach def_window_proc.
        register_class(class_name_, [this](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
            if (m == WM_COMMAND) commands_.push_back(wp);
            if (m == button_right_click_message) right_clicks_.push_back(wp);
            return def_window_proc(w, m, wp, l);
        });
        // A visible captioned popup of 320 by 240 at (100, 100) serves as the dialog that
        // skin_parent skins together with its buttons.
        create_struct spec;
        spec.class_name = class_name_;
        spec.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
        spec.x = 100;
        spec.y = 100;
        spec.width = 320;
        spec.height = 240;
        parent_ = create_window(spec);
        ASSERT_NE(parent_, 0u);
    }

    // The parent goes first, then the tooltip; pump drains what those destructions queued, and
    // only then is the class unregistered.
    void TearDown() override {
        destroy_window(parent_);
        destroy_tooltip();
        pump();
        unregister_class(class_name_);
    }

    // place is given as a rectangle in the parent's client coordinates and turned into x, y, width
    // and height; type is OR-ed into the style, so BS_ICON or WS_GROUP can be passed along with
    // it.
    hwnd add_button(const char* text, std::uint32_t type, rect place, int id) {
        create_struct spec;
        spec.class_name = button_class_name;
        spec.style = WS_CHILD | WS_VISIBLE | type;
        spec.parent = parent_;
        spec.x = place.left;
        spec.y = place.top;
        spec.width = place.width();
        spec.height = place.height();
        spec.id = id;
        spec.text = text;
        return create_window(spec);
    }

    // Tests add their buttons first and call this afterwards, so the buttons already exist when
    // the dialog is skinned; the update and pump let the first paint happen before anything is
    // checked.
    void skin_parent() {
        ASSERT_NE(skin_window(parent_, "", frame_automatic, -1, -1), nullptr);
        update_window(parent_);
        pump();
    }

    // Built from the window rectangle, so the point is in screen coordinates, as the input_mouse_*
    // calls take it; integer division rounds down.
    point centre_of(hwnd window) const {
        rect r;
        get_window_rect(window, r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // A patch near the button's top-left corner, clear of its text.
    bool shows(hwnd button, std::uint32_t rrggbb) {
        // The repaint and pump make the picture reflect the state just set by input or messages;
        // the patch {8, 8, 14, 14} is in the button's own coordinates.
        update_window(parent_);
        pump();
        const bitmap picture = window_picture(button);
        const auto result = patch_near(picture, {8, 8, 14, 14}, rrggbb);
        // ADD_FAILURE records the measured colour but lets the test go on, and the bool return
        // lets the caller add the state's name to the expectation.
        if (!result) ADD_FAILURE() << result.message();
        return static_cast<bool>(result);
    }

    // Shared by every fixture instance and never reset, so class names stay distinct across the
    // whole run.
    static inline int count_ = 0;
    std::string class_name_;
    hwnd parent_ = 0;
    std::vector<wparam> commands_;
    std::vector<wparam> right_clicks_;
};

TEST_F(SkinnedButtons, ADialogsButtonsAreSkinnedAndGrowByThreePixels) {
    // "Go,Going" holds two texts split at the comma; the requested 120 by 40 rectangle should end
    // up 126 by 46 once skinned, three pixels more on each side.
    const hwnd button = add_button("Go,Going", BS_PUSHBUTTON, {20, 40, 140, 80}, 1005);
    ASSERT_NE(button, 0u);
    skin_parent();
    const skin_button* record = find_skin_button(button);
    ASSERT_NE(record, nullptr);
    rect r;
    get_window_rect(button, r);
    EXPECT_EQ(r.width(), 126);
    EXPECT_EQ(r.height(), 46);
    // Skinning turns the button type into BS_OWNERDRAW, keeping the rest of the style.
    EXPECT_EQ(get_window_long(button, GWL_STYLE) & BS_TYPEMASK, static_cast<std::intptr_t>(BS_OWNERDRAW));
    EXPECT_EQ(record->texts.normal, "<b><font color=FFFFFF>Go");
    EXPECT_EQ(record->texts.pressed, "<b><font color=FFFFFF>Going");
    // A new window text is split again into the stored record, while get_window_text still returns
    // the whole comma-separated string.
    set_window_text(button, "Stop,Stopping");
    EXPECT_EQ(record->texts.focus, "<b><font color=FFFFFF>Stopping");
    EXPECT_EQ(get_window_text(button), "Stop,Stopping");
    // Destroying the button removes its record, so the same handle no longer finds one.
    destroy_window(button);
    EXPECT_EQ(find_skin_button(button), nullptr);
}

TEST_F(SkinnedButtons, EachStateShowsItsColourAndAClickReachesTheParent) {
    const hwnd button = add_button("Go", BS_PUSHBUTTON, {20, 40, 140, 80}, 1005);
    skin_parent();
    ASSERT_NE(find_skin_button(button), nullptr);
    // States are walked in order: normal, hover after the pointer enters, pressed on the left
    // button going down, and the release inside gives exactly one WM_COMMAND with id 1005 and
    // BN_CLICKED.
    EXPECT_TRUE(shows(button, 0x3A6EA5)) << "normal";
    input_mouse_move(centre_of(button));
    pump();
    EXPECT_TRUE(shows(button, 0x4FA3E0)) << "hover";
    input_mouse_button(mouse_button::left, true, centre_of(button));
    pump();
    EXPECT_TRUE(shows(button, 0x1F3F6F)) << "pressed";
    input_mouse_button(mouse_button::left, false, centre_of(button));
    pump();
    ASSERT_EQ(commands_.size(), 1u);
    EXPECT_EQ(commands_[0], make_wparam(1005, BN_CLICKED));
    // The pointer leaves: the next hover tick ends hovering, the focus stays.
    input_mouse_move({5, 5});
    // The hover timer's tick is sent by hand instead of waiting for a real timer; after the
    // pointer left, this tick ends hovering and the focus look that remains from the click shows.
    send_message(button, WM_TIMER, button_hover_timer, 0);
    EXPECT_TRUE(shows(button, 0x2F8F5F)) << "focus";
    // Focus moves to the parent before disabling, so the disabled colour is checked without the
    // button holding focus.
    set_focus(parent_);
    enable_window(button, false);
    EXPECT_TRUE(shows(button, 0x9A9A9A)) << "disabled";
}

TEST_F(SkinnedButtons, ThePressedLookFollowsThePointerAndAReleaseOutsideClicksNothing) {
    const hwnd button = add_button("Go", BS_PUSHBUTTON, {20, 40, 140, 80}, 1005);
    skin_parent();
    input_mouse_move(centre_of(button));
    input_mouse_button(mouse_button::left, true, centre_of(button));
    pump();
    EXPECT_TRUE(shows(button, 0x1F3F6F)) << "pressed";
    // Moving off while the button is down drops the pressed look at once; hovering lasts until the
    // next tick, so the hover colour shows.
    input_mouse_move({5, 5});
    pump();
    EXPECT_TRUE(shows(button, 0x4FA3E0)) << "outside, still hovering until the next tick: not pressed";
    // The release outside the button sends no WM_COMMAND.
    input_mouse_button(mouse_button::left, false, {5, 5});
    pump();
    EXPECT_TRUE(commands_.empty());
}

TEST_F(SkinnedButtons, HoveringShowsTheTipOnTheTenthTickBelowTheCursor) {
    const hwnd button = add_button("Go", BS_PUSHBUTTON, {20, 40, 140, 80}, 1005);
    skin_parent();
    ASSERT_TRUE(create_tooltip());
    ASSERT_TRUE(set_button_tip(button, "TIP_CLOSE"));
    const point at = centre_of(button);
    input_mouse_move(at);
    pump();
    // Sends one tick fewer than button_tip_ticks, with the tip still hidden; the next tick is the
    // one that shows it.
    for (int tick = 1; tick < button_tip_ticks; ++tick) send_message(button, WM_TIMER, button_hover_timer, 0);
    EXPECT_FALSE(is_window_visible(tooltip_window()));
    send_message(button, WM_TIMER, button_hover_timer, 0);
    ASSERT_TRUE(is_window_visible(tooltip_window()));
    rect tip;
    get_window_rect(tooltip_window(), tip);
    // The tip is placed at the cursor's x and 20 pixels below its y.
    EXPECT_EQ(tip.left, at.x);
    EXPECT_EQ(tip.top, at.y + 20);
    input_mouse_move({5, 5});
    // Once the pointer is outside, the next hover tick hides the tip as well as ending hovering.
    send_message(button, WM_TIMER, button_hover_timer, 0);
    EXPECT_FALSE(is_window_visible(tooltip_window())) << "leaving the button hides it";
}

TEST_F(SkinnedButtons, AutomaticRadioButtonsKeepOneCheckedPerGroup) {
    // WS_GROUP starts a group: a, b and c form one group, and other starts its own, so checking in
    // one never clears the other.
    const hwnd a = add_button("A", BS_AUTORADIOBUTTON | WS_GROUP, {10, 10, 80, 30}, 1);
    const hwnd b = add_button("B", BS_AUTORADIOBUTTON, {10, 40, 80, 60}, 2);
    const hwnd c = add_button("C", BS_AUTORADIOBUTTON, {10, 70, 80, 90}, 3);
    const hwnd other = add_button("D", BS_AUTORADIOBUTTON | WS_GROUP, {100, 10, 180, 30}, 4);
    skin_parent();
    send_message(a, BM_SETCHECK, 1, 0);
    send_message(other, BM_SETCHECK, 1, 0);
    const auto click = [](hwnd button) {
        rect r;
        get_window_rect(button, r);
        // Clicks 4 pixels inside the left edge, at the vertical centre, with a press and a release
        // before one pump.
        const point at{r.left + 4, (r.top + r.bottom) / 2};
        input_mouse_button(mouse_button::left, true, at);
        input_mouse_button(mouse_button::left, false, at);
        pump();
    };
    const auto checks = [&] {
        std::vector<lresult> out;
        // Reads the check state in the fixed order a, b, c, other.
        for (const hwnd button : {a, b, c, other}) out.push_back(send_message(button, BM_GETCHECK, 0, 0));
        return out;
    };
    click(b);
    // Clicking b clears a but leaves other checked; clicking c then clears b; each click also
    // sends one WM_COMMAND, two in all.
    EXPECT_EQ(checks(), (std::vector<lresult>{0, 1, 0, 1}));
    click(c);
    EXPECT_EQ(checks(), (std::vector<lresult>{0, 0, 1, 1}));
    EXPECT_EQ(commands_.size(), 2u);
}

TEST_F(SkinnedButtons, ARightClickIsPostedToTheParentWithTheId) {
    const hwnd button = add_button("Settings", BS_PUSHBUTTON, {20, 40, 140, 80}, 1059);
    skin_parent();
    // A right press and release gives one button_right_click_message carrying the control id 1059
    // as its wparam, and no WM_COMMAND is recorded for it.
    input_mouse_button(mouse_button::right, true, centre_of(button));
    input_mouse_button(mouse_button::right, false, centre_of(button));
    pump();
    EXPECT_EQ(right_clicks_, (std::vector<wparam>{1059}));
}

TEST_F(SkinnedButtons, IconAndBitmapButtonsStayPlainAndUnknownTexturesKeepTheImage) {
    const hwnd icon = add_button("", BS_PUSHBUTTON | BS_ICON, {10, 10, 40, 40}, 1);
    const hwnd bitmap_button = add_button("", BS_PUSHBUTTON | BS_BITMAP, {50, 10, 80, 40}, 2);
    const hwnd image = add_button("", BS_PUSHBUTTON, {90, 10, 150, 50}, 3);
    skin_parent();
    // Buttons with BS_ICON or BS_BITMAP get no skin record; a plain empty button does.
    EXPECT_EQ(find_skin_button(icon), nullptr);
    EXPECT_EQ(find_skin_button(bitmap_button), nullptr);
    ASSERT_TRUE(set_button_image(image, 101, 0));
    const skin_button* record = find_skin_button(image);
    ASSERT_NE(record, nullptr);
    // Keeps the current image's bitmap pointer to check that a failed set_button_image with the
    // unknown texture 9999 leaves the same bitmap in place.
    const cairo_surface_t* before = record->image.bitmap.get();
    EXPECT_FALSE(set_button_image(image, 9999, 0));
    EXPECT_EQ(record->image.bitmap.get(), before);
    // The image (texture 101, a close cross on the button colour) is centred.
    const wsl::size cell = record->image.cell;
    rect client;
    get_client_rect(image, client);
    // The image position must equal centred_image over the client size and the image cell.
    EXPECT_EQ(record->image.at, centred_image({client.width(), client.height()}, cell));
}

}  // namespace
