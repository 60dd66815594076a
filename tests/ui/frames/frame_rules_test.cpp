// The rules of skinned frames as tables: configuration, title buttons, the
// hit-test grid, the shape scan, placement and the main window's views.

#include <gtest/gtest.h>

#include "platform/wsl/constants.h"
#include "ui/frames/frame_config.h"
#include "ui/frames/frame_hit_test.h"
#include "ui/frames/frame_shape.h"
#include "ui/frames/frame_views.h"
#include "ui/frames/texture_region.h"
#include "ui/frames/title_buttons.h"
#include "ui/frames/tooltip.h"
#include "ui/frames/window_placement.h"
#include "ui/skin/surface.h"

namespace {

using namespace qor::ui;
using namespace wsl;

// request holds the name, flags and the border and caption asked for (-1 where none is given).
// facts, going by the case texts, are whether the window is a dialog, whether it has a client
// edge, and its measured border and caption. resize is whether the result differs from the
// measured frame.
struct config_case {
    const char* what;
    frame_request request;
    frame_window_facts facts;
    frame_config expected;
    bool resize;
};

TEST(FrameConfig, FlagsAndAutomaticRules) {
    // From the cases: an explicit custom frame with an empty name is called "default", and the
    // automatic edit case is named "wnd-border". Without a custom frame the measured border and
    // caption are kept and the requested 9,9 is ignored. Only frame_custom or the automatic dialog
    // rule makes resize true when the measures change, as in 0,0 becoming 7,21 or 3,4.
    const std::int32_t none = no_frame_colour, white = white_frame_colour;
    const config_case cases[] = {
        {"dialog automatic: caption 21, border 7, shaped and white",
         {"", frame_automatic, -1, -1}, {true, false, 0, 0},
         {"", true, true, true, true, false, white, 7, 21}, true},
        {"edit with client edge: wnd-border, 6 pixels",
         {"", frame_automatic, -1, -1}, {false, true, 2, 0},
         {"wnd-border", false, true, false, false, false, none, 6, 0}, true},
        {"plain window automatic: nothing custom, measured frame kept",
         {"", frame_automatic, -1, -1}, {false, false, 1, 0},
         {"", false, false, false, false, false, none, 1, 0}, false},
        {"automatic with the frame already right: no resize",
         {"main", frame_automatic, -1, -1}, {true, false, 7, 21},
         {"main", true, true, true, true, false, white, 7, 21}, false},
        {"explicit custom + client + shape + keep + white",
         {"", frame_custom | frame_paint_client | frame_shape | frame_keep_region | frame_white, 3, 4},
         {false, false, 0, 0},
         {"default", false, true, true, true, true, white, 3, 4}, true},
        {"keep region without shape is no keep",
         {"x", frame_keep_region, -1, -1}, {false, false, 0, 0},
         {"x", false, false, false, false, false, none, 0, 0}, false},
        {"flags 0 only stores the name and the measures",
         {"y", 0, 9, 9}, {true, true, 4, 5},
         {"y", false, false, false, false, false, none, 4, 5}, false},
    };
    for (const config_case& c : cases) {
        frame_config start;
        // The starting colour is set to none so the cases that do not choose a colour can expect
        // none.
        start.colour = none;
        const configured_frame out = configure_frame(start, c.request, c.facts);
        EXPECT_EQ(out.config.frame_name, c.expected.frame_name) << c.what;
        EXPECT_EQ(out.config.captioned, c.expected.captioned) << c.what;
        EXPECT_EQ(out.config.custom_frame, c.expected.custom_frame) << c.what;
        EXPECT_EQ(out.config.paint_client, c.expected.paint_client) << c.what;
        EXPECT_EQ(out.config.shape, c.expected.shape) << c.what;
        EXPECT_EQ(out.config.keep_region, c.expected.keep_region) << c.what;
        EXPECT_EQ(out.config.colour, c.expected.colour) << c.what;
        EXPECT_EQ(out.config.border, c.expected.border) << c.what;
        EXPECT_EQ(out.config.caption, c.expected.caption) << c.what;
        EXPECT_EQ(out.resize, c.resize) << c.what;
    }
}

TEST(TitleButtons, StyleConditionsPositionsAndGlyphs) {
    struct button_case {
        std::uint32_t style;
        std::vector<int> glyphs;  // of the buttons that exist, in list order
    };
    const std::uint32_t base = WS_CAPTION | WS_SYSMENU;
    const button_case cases[] = {
        {WS_POPUP, {}},  // no caption: no buttons
        {base, {glyph_close}},
        {base | WS_MINIMIZEBOX, {glyph_close, glyph_minimize}},
        {base | WS_MAXIMIZEBOX, {glyph_close, glyph_maximize}},
        {base | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, {glyph_close, glyph_maximize, glyph_minimize}},
        {base | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_MAXIMIZE,
         {glyph_close, glyph_restore, glyph_minimize}},
    };
    for (const button_case& c : cases) {
        std::vector<int> glyphs;
        // default_title_buttons lists buttons that may not apply, and exists_for filters them by
        // style. Close always comes first, then maximize or, when WS_MAXIMIZE is set, restore,
        // then minimize.
        for (const title_button& b : default_title_buttons(c.style))
            if (b.exists_for(c.style)) glyphs.push_back(b.glyph);
        EXPECT_EQ(glyphs, c.glyphs) << std::hex << c.style;
    }
    const title_geometry frame{300, 7, 21, false};
    const std::vector<title_button> buttons = default_title_buttons(base | WS_MINIMIZEBOX);
    // For a 300-wide frame with border 7 and caption 21, close is a 23x23 square at x 270 and y 3,
    // and minimize (list index 3) sits directly left of it at x 247.
    EXPECT_EQ(title_button_square(buttons[0], frame), rect_of_size(300 - 30, 3, 23, 23));
    EXPECT_EQ(title_button_square(buttons[3], frame), rect_of_size(300 - 53, 3, 23, 23));
    EXPECT_EQ(buttons[0].message, WM_SYSCOMMAND);
    EXPECT_EQ(buttons[0].parameter, SC_CLOSE);
    EXPECT_EQ(buttons[0].tip_key, "TIP_TITLE_CLOSE");
    // The close square covers x 270..292 and y 3..25: (292,25) is its last pixel, (293,3) is
    // outside, and (269,3) falls into minimize's square.
    EXPECT_EQ(title_button_at(buttons, base | WS_MINIMIZEBOX, frame, {300 - 30, 3}), 0);
    EXPECT_EQ(title_button_at(buttons, base | WS_MINIMIZEBOX, frame, {300 - 8, 25}), 0);
    EXPECT_EQ(title_button_at(buttons, base | WS_MINIMIZEBOX, frame, {300 - 7, 3}), -1);
    EXPECT_EQ(title_button_at(buttons, base | WS_MINIMIZEBOX, frame, {300 - 31, 3}), 3);
    EXPECT_EQ(title_button_at(buttons, base, frame, {300 - 31, 3}), -1);  // no minimize box
}

TEST(FrameHitTest, Grid) {
    frame_hit_inputs in;
    in.window = {100, 100, 400, 300};
    in.border = 7;
    in.caption = 21;
    in.client = {107, 135, 393, 293};
    in.style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    const std::vector<title_button> buttons = default_title_buttons(in.style);
    struct hit_case {
        point p;
        int code;
        int button;
    };
    // The close square spans x 370..392 and y 103..125 and reports HTBORDER with button 0. At y
    // 103 the top edge still wins, giving HTTOP.
    const hit_case cases[] = {
        {{99, 150}, HTERROR, -1},        {{400, 150}, HTERROR, -1},
        {{100, 100}, HTTOPLEFT, -1},     {{113, 102}, HTTOPLEFT, -1},
        {{114, 102}, HTTOP, -1},         {{385, 102}, HTTOP, -1},
        {{386, 102}, HTTOPRIGHT, -1},    {{102, 113}, HTTOPLEFT, -1},
        {{102, 114}, HTLEFT, -1},        {{102, 286}, HTBOTTOMLEFT, -1},
        {{397, 150}, HTRIGHT, -1},       {{397, 299}, HTBOTTOMRIGHT, -1},
        {{200, 296}, HTBOTTOM, -1},      {{107, 110}, HTSYSMENU, -1},
        {{123, 110}, HTSYSMENU, -1},     {{124, 110}, HTCAPTION, -1},
        {{200, 134}, HTCAPTION, -1},     {{200, 135}, HTCLIENT, -1},
        {{370, 103}, HTTOP, -1},       {{370, 110}, HTBORDER, 0},       {{392, 125}, HTBORDER, 0},
        {{369, 110}, HTCAPTION, -1},
    };
    for (const hit_case& c : cases) {
        const frame_hit hit = frame_hit_test(in, buttons, c.p);
        EXPECT_EQ(hit.code, c.code) << c.p.x << "," << c.p.y;
        EXPECT_EQ(hit.button, c.button) << c.p.x << "," << c.p.y;
    }
    // Without WS_THICKFRAME the edges give HTBORDER instead of resize codes, and without
    // WS_SYSMENU the top-left of the caption is plain caption. The client shrinks by the 17-pixel
    // scroll bars, so x 376..392 is the vertical bar, y 276..292 the horizontal bar, and their
    // overlap the grow box.
    in.style = WS_CAPTION | WS_VSCROLL | WS_HSCROLL;  // no thick frame, no system menu
    in.scroll_width = 17;
    in.scroll_height = 17;
    in.client = {107, 135, 376, 276};
    const hit_case plain[] = {
        {{100, 100}, HTBORDER, -1},  {{110, 110}, HTCAPTION, -1},
        {{380, 200}, HTVSCROLL, -1}, {{200, 280}, HTHSCROLL, -1},
        {{380, 280}, HTGROWBOX, -1},
    };
    for (const hit_case& c : plain)
        EXPECT_EQ(frame_hit_test(in, {}, c.p).code, c.code) << c.p.x << "," << c.p.y;
}

// A picture of `rows` ('k' key colour, '.' other) scanned into a region of
// the picture's size; the result drawn back the same way.
std::vector<std::string> scan(const std::vector<std::string>& rows, const rect* inset) {
    // rows must be non-empty and all of one length; the width is taken from the first row.
    const int width = static_cast<int>(rows[0].size()), height = static_cast<int>(rows.size());
    bitmap picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.set_pixel(x, y, rows[y][x] == 'k' ? rgb(255, 0, 255) : rgb(10, 20, 30));
    // The region starts as the whole picture, and region_from_picture takes the key-colour pixels
    // out of it.
    region shape(picture.bounds());
    region_from_picture(shape, picture, inset);
    std::vector<std::string> out(height, std::string(width, '-'));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (shape.contains({x, y})) out[y][x] = '#';
    return out;
}

TEST(FrameShape, ScanRowsAndInset) {
    using rows = std::vector<std::string>;
    // Without an inset every key run goes.
    EXPECT_EQ(scan({"kk..k", ".k..k", "....."}, nullptr),
              (rows{"--##-", "#-##-", "#####"}));
    // Inset (1,1)-(4,3): rows 0..1 and 3.. are scanned, row 2 is left alone;
    // a run reaching x=1 continues from x=4, the middle going with it.
    const rect inset{1, 1, 4, 3};
    EXPECT_EQ(scan({"k.k.k", "kk..k", "kkkkk", "k....", ".k.k."}, &inset),
              (rows{"-----", "-----", "#####", "----#", "#-#-#"}));
    // A run that stops before the inset's left edge does not jump.
    const rect wider{2, 1, 4, 3};
    EXPECT_EQ(scan({"k...k.", "k.....", "k.....", "k....k"}, &wider),
              (rows{"-###-#", "-#####", "######", "-####-"}));
    // The key colour is the top-left pixel, whatever it is.
    EXPECT_EQ(scan({"...", "kkk"}, nullptr), (rows{"---", "###"}));
    // A 100x50 picture gets a 10-pixel margin on each side, while at width 19 the inset is the
    // whole picture.
    EXPECT_EQ(shape_inset(100, 50), (rect{10, 10, 90, 40}));
    EXPECT_EQ(shape_inset(19, 50), (rect{0, 0, 19, 50}));
}

TEST(WindowPlacement, NamesOffsetsAndInvalidValues) {
    // With a 1280x1000 work area and a 200x100 window, rightbottom(10,20) gives x 1280-200-10 =
    // 1070 and y 1000-100-20 = 880. A name without offsets behaves as offsets 0. Spaces after the
    // comma are accepted, and center ignores its offsets: (1280-200)/2 = 540 and (1000-100)/2 =
    // 450.
    const rect work{0, 0, 1280, 1000};
    const size window{200, 100};
    struct place_case {
        const char* value;
        std::optional<point> at;
    };
    // Offsets are limited here to 640 for x and 500 for y, half of the work area; 641, 501,
    // negative offsets, unknown names and the empty string all give nullopt.
    const place_case cases[] = {
        {"rightbottom(10,20)", point{1280 - 200 - 10, 1000 - 100 - 20}},
        {"rightbottom", point{1080, 900}},
        {"lefttop(5,6)", point{5, 6}},
        {"righttop(1, 2)", point{1079, 2}},
        {"leftbottom(3,4)", point{3, 896}},
        {"center", point{540, 450}},
        {"center(7,7)", point{540, 450}},
        {"rightbottom(5000,0)", std::nullopt},
        {"lefttop(641,0)", std::nullopt},
        {"lefttop(640,500)", point{640, 500}},
        {"lefttop(0,501)", std::nullopt},
        {"lefttop(-1,0)", std::nullopt},
        {"middle(1,1)", std::nullopt},
        {"", std::nullopt},
    };
    for (const place_case& c : cases) EXPECT_EQ(placed_position(c.value, work, window), c.at) << c.value;
    // A work area smaller than the window centres at 0.
    EXPECT_EQ(placed_position("center", {0, 0, 100, 50}, window), (point{0, 0}));
}

TEST(FrameViews, NamesAndSessionStates) {
    // Views -1, 0 and 16 have names but 15 has none. For view 12 the name depends on the flag,
    // "iconized" or "dsk_con".
    EXPECT_EQ(frame_view_name(0), "cli_dis");
    EXPECT_EQ(frame_view_name(-1), "gen_rec");
    EXPECT_EQ(frame_view_name(16), "dsk_vie");
    EXPECT_EQ(frame_view_name(15), std::nullopt);
    EXPECT_EQ(frame_name_of_view(12, true), "iconized");
    EXPECT_EQ(frame_name_of_view(12, false), "dsk_con");
    EXPECT_EQ(frame_view_state(true), 2);
    EXPECT_EQ(frame_view_state(false), 1);
    struct view_case {
        bool client;
        int state;
        std::uint32_t status;
        int view;
    };
    // With client true, states 3 and 6 give views 0 and 1, and state 7 picks 2 or 3 by status bits
    // 0x100 and 0x300. With client false, states 4, 5 and 6 give 10, 11 and 12, and state 6 with
    // status 0x100, 0x300 or 0x800 gives 13, 14 or 16.
    const view_case cases[] = {
        {true, 3, 0, 0},          {true, 6, 0, 1},       {true, 7, 0x100, 2},
        {true, 7, 0x300, 3},      {false, 4, 0, 10},     {false, 5, 0, 11},
        {false, 6, 0, 12},        {false, 6, 0x100, 13}, {false, 6, 0x300, 14},
        {false, 6, 0x800, 16},
    };
    for (const view_case& c : cases)
        EXPECT_EQ(main_window_view(c.client, c.state, c.status), c.view) << c.client << c.state;
}

TEST(Tooltip, TextCutsTrailingBreaksAndSplitsLines) {
    // UTF-16 input becomes narrow text, and a CR-LF inside the text becomes a single "\n".
    EXPECT_EQ(tooltip_text(u"Close"), "Close");
    EXPECT_EQ(tooltip_text(u"one\r\ntwo"), "one\ntwo");
    EXPECT_EQ(tooltip_text(u"abc\r\n"), "ab");  // the break goes with the character before it
    EXPECT_EQ(tooltip_text(u"x\r\n\r\n"), "x\r");  // one cut leaves "x\r": no break at the end
    EXPECT_EQ(tooltip_text(u"\r\n"), "\n");          // too short to cut
    EXPECT_EQ(tooltip_text(u""), "");
}

}  // namespace

namespace texture_region_cases {

using qor::ui::skin_texture;

// Two 4x4 cells side by side; the key colour (magenta) is the top-left
// pixel of cell 0. In cell 1 the key marks the left column and one pixel
// in the middle.
skin_texture two_cells() {
    // An 8x4 picture split into two 4x4 cells. Key pixels are (0,0), the whole column x 4, which
    // is cell 1's left column, and (6,2).
    skin_texture texture;
    texture.bitmap = qor::ui::make_surface(CAIRO_FORMAT_RGB24, 8, 4);
    qor::ui::for_each_pixel(texture.bitmap, [](int x, int y, std::uint32_t& pixel) {
        const bool key = (x == 0 && y == 0) || x == 4 || (x == 6 && y == 2);
        pixel = key ? 0xFFFF00FF : 0xFF208040;
    });
    texture.cell_width = 4;
    texture.cell_height = 4;
    // step_x equals cell_width, so cell 1 starts right after cell 0, at x 4.
    texture.step_x = 4;
    return texture;
}

TEST(TextureRegion, TheCellIsCutByTheTexturesKeyColour) {
    const skin_texture texture = two_cells();
    const auto cell0 = qor::ui::texture_cell_region(texture, 0);
    ASSERT_TRUE(cell0.has_value());
    // Only the key pixel leaves cell 0: 16 - 1 = 15.
    EXPECT_EQ(cell0->area(), 15);
    EXPECT_FALSE(cell0->contains({0, 0}));
    const auto cell1 = qor::ui::texture_cell_region(texture, 1);
    ASSERT_TRUE(cell1.has_value());
    // The region is in cell-local coordinates: dropping column 4 leaves x 1..3 of 16 - 4 = 12
    // pixels, and the key at (6,2) becomes local (2,2), leaving 11.
    EXPECT_EQ(cell1->bounds(), (wsl::rect{1, 0, 4, 4}));
    EXPECT_EQ(cell1->area(), 11);
    EXPECT_FALSE(cell1->contains({2, 2}));
    EXPECT_TRUE(cell1->contains({3, 2}));
    // A texture without a bitmap yields no region at all.
    EXPECT_FALSE(qor::ui::texture_cell_region(skin_texture{}, 0).has_value());
}

}  // namespace texture_region_cases
