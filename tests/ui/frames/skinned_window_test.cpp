// Skinned windows in the headless backend with our default skin: the frame
// and client keep their sizes, the shape, hover, press and click of title
// buttons, the tooltip, the caption text, dialogs skinned by the hook and
// the record's end with its window. Pixels are judged by colour closeness of
// small patches of the window's picture.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/wsl/wsl.h"
#include "tests/wsl/wsl_test_support.h"
#include "ui/frames/background_brush.h"
#include "ui/frames/dialog_hook.h"
#include "ui/frames/skin_frame.h"
#include "ui/frames/tooltip.h"
#include "ui/language.h"
#include "ui/skin/skin_data.h"

namespace {

using wsl_test::pump;

using namespace wsl;
using namespace qor::ui;

// A popup with caption, system menu and minimize box, so the skinned frame draws a caption band
// with title buttons; the tests below expect the close button at the right end and the minimize
// button 23 px to its left.
constexpr std::uint32_t captioned_style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Every pixel of the patch lies within `tolerance` of 0xRRGGBB in each channel.
::testing::AssertionResult patch_near(const bitmap& picture, const rect& patch, std::uint32_t rrggbb,
                                      int tolerance = 24) {
    // Splits the colour into channels; for 0x2F4F7F that gives r = 47, g = 79, b = 127, each
    // compared with the tolerance on its own.
    const int r = static_cast<int>(rrggbb >> 16), g = static_cast<int>((rrggbb >> 8) & 0xFF),
              b = static_cast<int>(rrggbb & 0xFF);
    // The patch is half-open, [left, right) by [top, bottom); an empty patch passes without
    // reading a pixel.
    for (int y = patch.top; y < patch.bottom; ++y) {
        for (int x = patch.left; x < patch.right; ++x) {
            const colour c = picture.colour_at(x, y);
            // Alpha must be exactly 255 as well, so a pixel cut away by the window's shape fails
            // even when its colour matches.
            if (std::abs(red_of(c) - r) > tolerance || std::abs(green_of(c) - g) > tolerance ||
                std::abs(blue_of(c) - b) > tolerance || picture.alpha_at(x, y) != 255) {
                char seen[16];
                // Sixteen bytes hold the six hex digits and the terminator; only the first failing
                // pixel is reported.
                std::snprintf(seen, sizeof seen, "%02X%02X%02X", red_of(c), green_of(c), blue_of(c));
                // Returning at the first mismatch also makes EXPECT_FALSE(patch_near(...)) mean
                // "at least one pixel is off the colour", which is how the tests check that a
                // button is not lit.
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << seen << " alpha "
                       << int(picture.alpha_at(x, y));
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Turns a rect into position and size; every other field keeps its default, so callers set parent
// or extended style on the returned value.
create_struct spec_of(const std::string& class_name, std::uint32_t style, const rect& place) {
    create_struct spec;
    spec.class_name = class_name;
    spec.style = style;
    spec.x = place.left;
    spec.y = place.top;
    spec.width = place.width();
    spec.height = place.height();
    return spec;
}

// Counts only exact pure white, with no tolerance; the caption test uses it to detect text drawn
// over the dark title band.
int white_pixels(const bitmap& picture, const rect& area) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (picture.colour_at(x, y) == rgb(255, 255, 255)) ++count;
    return count;
}

// Each test gets a new class and a captioned window, created but not yet skinned, so skin() can be
// called at the point the test needs.
class SkinnedWindow : public ::testing::Test {
protected:
    // Runs once for the whole suite; the skin file must load or every test is abandoned, and the
    // English texts supply the tooltip strings.
    static void SetUpTestSuite() {
        ASSERT_TRUE(program_skin().read_skin_file(QOR_DATA_DIR, skin_file_name, true));
        program_language_texts().load_language_files(QOR_DATA_DIR, {"English"}, true);
        program_language_texts().set_current_language("English");
    }

    void SetUp() override {
        // The counter makes each class name unique, so a class left registered by an earlier test
        // cannot clash with this one.
        class_name_ = "skinned_test_" + std::to_string(++count_);
        register_class(class_name_, [this](hwnd w, std::uint32_t m, wparam wp, lparam l) -> lresult {
            // Title-button commands are recorded; moves are the default procedure's.
            if (m == WM_SYSCOMMAND && (wp & SC_COMMAND_MASK) != SC_MOVE) {
                // Title-button commands are recorded and swallowed, so SC_CLOSE or SC_MINIMIZE
                // never reaches the default procedure; SC_MOVE is let through so a caption drag
                // really moves the window.
                commands_.push_back(wp);
                return 0;
            }
            // Lets the last-record test see that WM_DESTROY still reached this class procedure
            // after the window was skinned.
            if (m == WM_DESTROY) destroyed_ = true;
            return def_window_proc(w, m, wp, l);
        });
        window_ = create_window(spec_of(class_name_, captioned_style, {100, 100, 400, 300}));
        ASSERT_NE(window_, 0u);
        // Read before skinning, so tests can prove that skinning grows the window and not the
        // client area.
        get_client_rect(window_, client_before_);
    }

    void TearDown() override {
        // A test may already have destroyed the window.
        if (is_window(window_)) destroy_window(window_);
        // The tooltip is shared between windows, so it is removed for each test and a later test
        // cannot see one left visible.
        destroy_tooltip();
        pump();
        // Unregistered after the pump, so messages still queued for the window find its procedure,
        // which captures this fixture.
        unregister_class(class_name_);
    }

    // Skins with an empty frame name and automatic frame selection, then shows, paints and pumps
    // so window_picture has a painted frame to read; the frame may be null and callers assert on
    // it.
    skin_frame* skin() {
        skin_frame* frame = skin_window(window_, "", frame_automatic, -1, -1);
        show_window(window_, SW_SHOW);
        update_window(window_);
        pump();
        return frame;
    }

    // Screen point 11 px into a button placed 30 px in from the window's right edge and 3 px below
    // its top; with a right edge at 500 and a top at 100 it gives (481, 114).
    point close_button_centre() const {
        rect r;
        get_window_rect(window_, r);
        return {r.right - 30 + 11, r.top + 3 + 11};
    }

    // Static, so it keeps counting across every test of the suite.
    static inline int count_ = 0;
    std::string class_name_;
    hwnd window_ = 0;
    rect client_before_;
    std::vector<wparam> commands_;
    bool destroyed_ = false;
};

TEST_F(SkinnedWindow, FrameKeepsTheClientSizeAndShapesTheCorners) {
    skin_frame* frame = skin();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->config.captioned);
    // Border and caption sizes come from the loaded skin for a captioned window.
    EXPECT_EQ(frame->config.border, 7);
    EXPECT_EQ(frame->config.caption, 21);
    rect client, bounds;
    get_client_rect(window_, client);
    get_window_rect(window_, bounds);
    EXPECT_EQ(client.width(), client_before_.width());
    EXPECT_EQ(client.height(), client_before_.height());
    // Two side borders of 7 px: 7 + 7 = 14.
    EXPECT_EQ(bounds.width(), client.width() + 14);
    // Top border, caption and bottom border: 7 + 21 + 7 = 35.
    EXPECT_EQ(bounds.height(), client.height() + 35);
    EXPECT_EQ(bounds.top_left(), (point{100, 100}));  // a top-level window keeps its place

    const bitmap picture = window_picture(window_);
    ASSERT_FALSE(picture.empty());
    // Alpha 0 means the pixel is outside the window's shape, not merely painted dark.
    EXPECT_EQ(picture.alpha_at(0, 0), 0) << "the rounded corner is cut out";
    EXPECT_EQ(picture.alpha_at(bounds.width() - 1, bounds.height() - 1), 0);
    // y 24..26 lies inside the caption band, which runs from y 7 to 27 (the border of 7 plus the
    // caption of 21).
    EXPECT_TRUE(patch_near(picture, rect_of_size(120, 24, 6, 3), 0x2F4F7F)) << "the title band";
    // At y 80 the patch is well below the 28 px of border and caption.
    EXPECT_TRUE(patch_near(picture, rect_of_size(40, 80, 10, 10), 0xE8EEF4)) << "the client area";
    // The region excludes the corner pixel but includes the midpoints of the top and left edges,
    // so only the corners are rounded off.
    const std::optional<region> shape = get_window_rgn(window_);
    ASSERT_TRUE(shape.has_value());
    EXPECT_FALSE(shape->contains({0, 0}));
    EXPECT_TRUE(shape->contains({bounds.width() / 2, 0}));
    EXPECT_TRUE(shape->contains({0, bounds.height() / 2}));
}

TEST_F(SkinnedWindow, HoverLightsTheButtonAndShowsItsTooltipBelowThePoint) {
    skin();
    // Moved after skinning: the buttons are where the window is now.
    set_window_pos(window_, 0, 240, 160, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    rect bounds;
    get_window_rect(window_, bounds);
    // Left of the glyph, inside the button's rounded background.
    const rect close_patch = rect_of_size(bounds.width() - 30 + 3, 3 + 10, 3, 3);
    // Checks the button is not already lit before the mouse arrives.
    EXPECT_FALSE(patch_near(window_picture(window_), close_patch, 0xE08030));

    const point at = close_button_centre();
    input_mouse_move(at);
    pump();
    EXPECT_TRUE(patch_near(window_picture(window_), close_patch, 0xE08030)) << "hot colour";
    const hwnd tip = tooltip_window();
    ASSERT_NE(tip, 0u);
    EXPECT_TRUE(is_window_visible(tip));
    rect tip_rect;
    get_window_rect(tip, tip_rect);
    // The tooltip's top-left is at the cursor's x and 23 px below the cursor.
    EXPECT_EQ(tip_rect.top_left(), (point{at.x, at.y + 23}));
    // Caps the tooltip width at 412 px.
    EXPECT_LE(tip_rect.width(), 400 + 12);
    update_window(tip);
    const bitmap tip_picture = window_picture(tip);
    // Tolerance 4: the leftmost column must be the border colour almost exactly, all the way down.
    EXPECT_TRUE(patch_near(tip_picture, rect_of_size(0, 0, 1, tip_rect.height()), 0x7F7F5F, 4));
    // Just inside the border lies the tooltip's fill colour.
    EXPECT_TRUE(patch_near(tip_picture, rect_of_size(2, 2, 3, 3), 0xFFFFE1, 4));
    EXPECT_NE(get_window_long(tip, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // Showing the tooltip must not take activation from the skinned window.
    EXPECT_NE(get_active_window(), tip);

    // Leaving the button puts it back and hides the tooltip.
    input_mouse_move({bounds.left + 150, bounds.top + 14});
    pump();
    EXPECT_FALSE(patch_near(window_picture(window_), close_patch, 0xE08030));
    EXPECT_FALSE(is_window_visible(tip));
}

TEST_F(SkinnedWindow, ClickOnTheCloseButtonSendsItsCommand) {
    skin();
    const point at = close_button_centre();
    // Hovering first makes the button hot, as a real pointer would, before it is pressed.
    input_mouse_move(at);
    pump();
    input_mouse_button(mouse_button::left, true, at);
    pump();
    rect bounds;
    get_window_rect(window_, bounds);
    EXPECT_TRUE(patch_near(window_picture(window_), rect_of_size(bounds.width() - 27, 13, 3, 3), 0xA03020))
        << "pressed colour";
    // A press alone sends nothing; the command goes out only on release.
    EXPECT_TRUE(commands_.empty());
    input_mouse_button(mouse_button::left, false, at);
    pump();
    // Exactly one command, so the release did not also produce a second click.
    EXPECT_EQ(commands_, (std::vector<wparam>{SC_CLOSE}));
    // The frame must give back the mouse capture it held during the press.
    EXPECT_EQ(get_capture(), 0u);
}

TEST_F(SkinnedWindow, ACloseThatDestroysTheWindowEndsItsRecordCleanly) {
    // The default procedure destroys the window on SC_CLOSE, inside the click.
    const std::string plain_class = class_name_ + "_plain";
    register_class(plain_class, def_window_proc);
    const hwnd window = create_window(spec_of(plain_class, captioned_style, {100, 100, 400, 300}));
    ASSERT_NE(skin_window(window, "", frame_automatic, -1, -1), nullptr);
    show_window(window, SW_SHOW);
    pump();
    rect bounds;
    get_window_rect(window, bounds);
    // The same offsets as close_button_centre, applied to this window.
    const point close{bounds.right - 30 + 11, bounds.top + 14};
    input_mouse_move(close);
    pump();
    // Press and release are queued together and handled in a single pump.
    input_mouse_button(mouse_button::left, true, close);
    input_mouse_button(mouse_button::left, false, close);
    pump();
    EXPECT_FALSE(is_window(window));
    // The skin record must be gone once its window is, even though the window died inside the
    // frame's own handling.
    EXPECT_EQ(find_skin_frame(window), nullptr);
    EXPECT_EQ(get_capture(), 0u);
    // The fixture's own window and class are still removed by TearDown.
    unregister_class(plain_class);
}

TEST_F(SkinnedWindow, ReleasingOverAnotherButtonSendsNothing) {
    skin();
    const point close = close_button_centre();
    const point minimize{close.x - 23, close.y};
    input_mouse_move(close);
    pump();
    input_mouse_button(mouse_button::left, true, close);
    pump();
    // The press began on the close button, so moving onto minimize and releasing there must not
    // count as a click on either.
    input_mouse_move(minimize);
    pump();
    input_mouse_move(minimize);
    pump();
    input_mouse_button(mouse_button::left, false, minimize);
    pump();
    EXPECT_TRUE(commands_.empty());
    // The minimize button itself still works.
    input_mouse_move(minimize);
    pump();
    input_mouse_button(mouse_button::left, true, minimize);
    input_mouse_button(mouse_button::left, false, minimize);
    pump();
    EXPECT_EQ(commands_, (std::vector<wparam>{SC_MINIMIZE}));
}

TEST_F(SkinnedWindow, CaptionDragMovesTheWindowAlsoRightAfterAHotButton) {
    skin();
    rect before;
    get_window_rect(window_, before);
    // The close button is hot (and holds the capture) when the input of a
    // whole drag arrives before any of it is handled.
    input_mouse_move(close_button_centre());
    pump();
    // A caption point 80 px from the left, away from every button.
    const point grip{before.left + 80, before.top + 14};
    // The whole drag is queued before the single pump below, so the frame handles it while the
    // close button is still hot from the earlier hover.
    input_mouse_move(grip);
    input_mouse_button(mouse_button::left, true, grip);
    input_mouse_move({grip.x + 25, grip.y + 15});
    input_mouse_move({grip.x + 50, grip.y + 30});
    input_mouse_button(mouse_button::left, false, {grip.x + 50, grip.y + 30});
    pump();
    rect after;
    get_window_rect(window_, after);
    // The window moves by exactly the drag distance, 50 by 30.
    EXPECT_EQ(after.top_left(), (point{before.left + 50, before.top + 30}));
    // The hot close button did not turn the drag into a click.
    EXPECT_TRUE(commands_.empty());
}

TEST_F(SkinnedWindow, CaptionTextIsDrawnAndTheWindowStaysVisible) {
    skin();
    // Starts at x 30 (twice the 7 px border plus 16) and spans 120 by 20 px at y 4, across the
    // caption band.
    const rect caption_area = rect_of_size(2 * 7 + 16, 4, 120, 20);
    // Before any text the band holds no pure white.
    EXPECT_EQ(white_pixels(window_picture(window_), caption_area), 0);
    ASSERT_TRUE(set_window_text(window_, "Glint Desk"));
    EXPECT_TRUE(is_window_visible(window_));
    // Setting the text must not clear WS_VISIBLE.
    EXPECT_NE(get_window_long(window_, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(get_window_text(window_), "Glint Desk");
    pump();
    // More than 20 white pixels means the caption text was drawn in white.
    EXPECT_GT(white_pixels(window_picture(window_), caption_area), 20);
}

TEST_F(SkinnedWindow, ViewsSelectTheFrameStateAndOnlyCaptionedWindowsHaveThem) {
    skin();
    const rect band = rect_of_size(120, 24, 6, 3);
    struct view_case {
        int state;
        const char* frame;
        std::uint32_t colour;
    };
    // Each state selects a frame by name and a band colour; the last case returns to state 0 with
    // an empty name, the default band colour checked in the first test.
    const view_case views[] = {{1, "dsk_dis", 0x1F6F6F}, {2, "cli_con", 0x4B3F8F}, {0, "", 0x2F4F7F}};
    for (const view_case& v : views) {
        ASSERT_TRUE(set_frame_view(window_, v.state, v.frame));
        pump();
        EXPECT_TRUE(patch_near(window_picture(window_), band, v.colour)) << v.frame;
        // The record keeps the name it was given, including the empty name of state 0.
        EXPECT_EQ(find_skin_frame(window_)->config.frame_name, v.frame);
    }
    // A popup without a caption, skinned as a custom frame, which must refuse a view.
    const hwnd plain = create_window(spec_of(class_name_, WS_POPUP, {0, 0, 50, 50}));
    ASSERT_NE(skin_window(plain, "", frame_custom, 2, 0), nullptr);
    EXPECT_FALSE(set_frame_view(plain, 1, "dsk_dis"));
    destroy_window(plain);
}

TEST_F(SkinnedWindow, TheRecordEndsWithItsWindowAndThePreviousProcedureGetsTheEnd) {
    skin();
    ASSERT_NE(find_skin_frame(window_), nullptr);
    // WM_DESTROY must still reach the class procedure, shown by destroyed_, and the skin record
    // must be removed.
    destroy_window(window_);
    EXPECT_TRUE(destroyed_);
    EXPECT_EQ(find_skin_frame(window_), nullptr);
}

TEST_F(SkinnedWindow, DialogsAreSkinnedByTheHookWithTheirEditFields) {
    // Both classes are registered only when missing, since other tests in the same run may have
    // registered them.
    if (!class_registered(WC_DIALOG)) register_class(WC_DIALOG, def_window_proc);
    if (!class_registered("Edit")) register_class("Edit", def_window_proc);
    // The hook must be in place before the dialog is created so it can skin the dialog.
    install_dialog_hook();
    const hwnd dialog =
        create_window(spec_of(WC_DIALOG, WS_POPUP | WS_CAPTION | WS_SYSMENU, {0, 0, 200, 150}));
    ASSERT_NE(dialog, 0u);
    create_struct edit_spec = spec_of("Edit", WS_CHILD | WS_VISIBLE, {20, 20, 120, 44});
    edit_spec.ex_style = WS_EX_CLIENTEDGE;
    edit_spec.parent = dialog;
    const hwnd edit = create_window(edit_spec);
    rect edit_client_before;
    get_client_rect(edit, edit_client_before);
    EXPECT_EQ(find_skin_frame(edit), nullptr) << "the hook ran before the controls existed";
    // WM_INITDIALOG is what skins the controls that exist by now, such as the edit.
    send_message(dialog, WM_INITDIALOG, 0, 0);

    const skin_frame* frame = find_skin_frame(dialog);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->config.border, 7);
    EXPECT_EQ(frame->config.caption, 21);
    // A dialog gets the white frame colour.
    EXPECT_EQ(frame->config.colour, white_frame_colour);
    // The dialog's frame has five title buttons.
    ASSERT_EQ(frame->buttons.size(), 5u);
    const skin_frame* edit_frame = find_skin_frame(edit);
    ASSERT_NE(edit_frame, nullptr);
    // The client-edge edit gets the "wnd-border" frame with a 6 px border.
    EXPECT_EQ(edit_frame->config.frame_name, "wnd-border");
    EXPECT_EQ(edit_frame->config.border, 6);
    rect edit_client;
    get_client_rect(edit, edit_client);
    // Skinning the edit leaves its client area exactly as it was.
    EXPECT_EQ(edit_client, edit_client_before);
    // The hook is removed before destroying, so it cannot act on any later window.
    remove_dialog_hook();
    destroy_window(dialog);
    // Destroying the dialog also ends its child's record.
    EXPECT_EQ(find_skin_frame(edit), nullptr);
}

// What a skinned frame answers to its controls' colour messages: the
// background pattern (transparent text) for texts on a pattern, the white
// stock brush on an opaque frame, and the control's own answer for editable
// fields, whose text background takes the frame's colour.
TEST_F(SkinnedWindow, ControlColoursAnswerThePatternTheWhiteBrushOrTheFieldsOwn) {
    std::string error;
    // The folder is passed with a trailing slash; on failure the message names the cause.
    ASSERT_TRUE(load_background_brush(std::string(QOR_DATA_DIR) + "/", error)) << error;
    ASSERT_NE(background_brush(), 0u);
    // A child of the fixture's class, made before skin() so it exists when the parent is skinned.
    const hwnd edit = create_window([&] {
        create_struct spec = spec_of(class_name_, WS_CHILD, {10, 10, 50, 20});
        spec.parent = window_;
        return spec;
    }());
    ASSERT_NE(edit, 0u);
    skin();
    // Brushes are cast to lresult so they compare directly with the handler's answer.
    const auto pattern = static_cast<lresult>(background_brush());
    const auto white = static_cast<lresult>(get_stock_brush(WHITE_BRUSH));
    // A colour with 0x1000000 set gives an opaque frame: the white stock brush, or for edits, the
    // control's own answer with the text background set to the low 24 bits. Without that bit the
    // pattern brush is returned with transparent text, except for edits, whose background is left
    // as it was.
    const struct {
        std::int32_t colour;
        std::uint32_t message;
        lresult answer;
        int bk_mode;
        wsl::colour bk_colour;
    } cases[] = {
        {no_frame_colour, WM_CTLCOLORSTATIC, pattern, TRANSPARENT, 0x123456},
        {no_frame_colour, WM_CTLCOLORBTN, pattern, TRANSPARENT, 0x123456},
        {0x00FF00, WM_CTLCOLORSTATIC, pattern, TRANSPARENT, 0x00FF00},
        {0x1FFFFFF, WM_CTLCOLORSTATIC, white, OPAQUE, 0xFFFFFF},
        {0x1FFFFFF, WM_CTLCOLORDLG, white, OPAQUE, 0xFFFFFF},
        {0x1ABCDEF, WM_CTLCOLOREDIT, 0, OPAQUE, 0xABCDEF},
        {0x0ABCDEF, WM_CTLCOLOREDIT, 0, OPAQUE, 0x123456},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(set_frame_colour(window_, c.colour));
        // Each case starts from a fresh context whose background is 0x123456, so a colour the
        // handler never set stays detectable.
        bitmap target(4, 4);
        dc context(target);
        context.set_bk_colour(0x123456);
        const lresult answer =
            send_message(window_, c.message, dc_to_wparam(&context), static_cast<lparam>(edit));
        EXPECT_EQ(answer, c.answer) << std::hex << c.colour << " message " << c.message;
        // set_bk_mode returns the previous mode, which is the one the handler left.
        const int mode = context.set_bk_mode(OPAQUE);
        EXPECT_EQ(mode, c.bk_mode) << std::hex << c.colour << " message " << c.message;
        // set_bk_colour likewise returns the colour the handler left.
        EXPECT_EQ(context.set_bk_colour(0), c.bk_colour) << std::hex << c.colour << " message "
                                                          << c.message;
    }
    free_background_brush();
    // Freeing the brush resets the handle to 0.
    EXPECT_EQ(background_brush(), 0u);
}

}  // namespace
