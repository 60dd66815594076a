/*
 * Draws every bitmap of the default skin with cairo. Each function makes a picture at its exact
 * pixel size, paints it in the skin_colours palette, and returns image(true) for pictures with
 * per-pixel alpha or image(false) for opaque ones. skin_pictures pairs each picture with the path
 * that main writes it to. skin_lines refers to the same paths, and its cell sizes and sample
 * offsets must agree with the layouts drawn here. Pictures that show the key colour are drawn
 * without antialiasing, so no pixel blends the key with the frame.
 */
#include "tools/skin-gen/skin_pictures.h"

#include <cmath>
#include <numbers>

#include "tools/skin-gen/picture.h"
#include "tools/skin-gen/skin_colours.h"

namespace skin_gen {
namespace {

using namespace skin_colours;
constexpr double pi = std::numbers::pi;

// Window frames: a 48 x 48 cell per state. Outside the rounded corners
// (radius 8, so within 10 pixels of the edges) lies the key colour; the
// top 28 rows are the title band, then a 7-pixel border around the client
// area. Drawn without antialiasing, so the key colour has hard edges.
sys::bmp_image frame() {
    // Three 48-pixel cells side by side, one per frame state.
    picture p(48 * 3, 48);
    cairo_t* cr = p.cr();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Key fill comes first, so everything outside the rounded cells keeps the key colour.
    fill_rectangle(cr, key, 0, 0, 48 * 3, 48);
    for (int state = 0; state < 3; ++state) {
        const double x = 48.0 * state;
        const std::uint32_t hue = frame_states[state];
        rounded_rectangle(cr, x, 0, 48, 48, 8);
        // The whole rounded cell takes the darker border shade. The path is preserved so it can
        // also serve as the clip.
        set_colour(cr, shade(hue, -0.3));
        cairo_fill_preserve(cr);
        cairo_save(cr);
        // The clip keeps the title gradient from covering the rounded key corners.
        cairo_clip(cr);
        // The gradient runs from a lighter shade at row 1 to the plain hue at row 27.
        cairo_pattern_t* band = cairo_pattern_create_linear(0, 1, 0, 27);
        // Shifting right by 16 alone is enough for red, because shade returns values with only the
        // low 24 bits set.
        cairo_pattern_add_color_stop_rgb(band, 0, (shade(hue, 0.35) >> 16) / 255.0,
                                         (shade(hue, 0.35) >> 8 & 0xFF) / 255.0,
                                         (shade(hue, 0.35) & 0xFF) / 255.0);
        cairo_pattern_add_color_stop_rgb(band, 1, (hue >> 16) / 255.0, (hue >> 8 & 0xFF) / 255.0,
                                         (hue & 0xFF) / 255.0);
        cairo_set_source(cr, band);
        cairo_rectangle(cr, x + 1, 1, 46, 27);
        cairo_fill(cr);
        cairo_pattern_destroy(band);
        cairo_restore(cr);
        // A darker 36x15 rectangle under the 34x13 client rectangle leaves a one-pixel dark rim
        // round the client area. The area spans rows 28 to 40, so 7 border rows remain below it.
        fill_rectangle(cr, shade(hue, -0.45), x + 6, 27, 36, 15);
        fill_rectangle(cr, client_area, x + 7, 28, 34, 13);
    }
    return p.image(false);
}

// The client background: a vertical gradient, stretched.
sys::bmp_image client_background() {
    // A gradient from the client colour E8EEF4 to slightly darker, which skin_lines stretches from
    // the source "0,0,1,64".
    picture p(1, 64);
    cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, 0, 64);
    cairo_pattern_add_color_stop_rgb(fade, 0, 0xE8 / 255.0, 0xEE / 255.0, 0xF4 / 255.0);
    cairo_pattern_add_color_stop_rgb(fade, 1, 0xD4 / 255.0, 0xDC / 255.0, 0xE8 / 255.0);
    cairo_set_source(p.cr(), fade);
    cairo_paint(p.cr());
    cairo_pattern_destroy(fade);
    return p.image(false);
}

// A white glow fading out downwards (32-bit alpha); turned and flipped
// copies light the other edges.
sys::bmp_image shine() {
    picture p(8, 12);
    cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, 0, 12);
    // Alpha falls from 0.6 at the top to 0 at row 12. image(true) unpremultiplies, so every pixel
    // stays white and only its alpha varies.
    cairo_pattern_add_color_stop_rgba(fade, 0, 1, 1, 1, 0.6);
    cairo_pattern_add_color_stop_rgba(fade, 1, 1, 1, 1, 0);
    cairo_set_source(p.cr(), fade);
    cairo_paint(p.cr());
    cairo_pattern_destroy(fade);
    return p.image(true);
}

// Four 12 x 12 lamps on the key colour (drawn through their mask).
sys::bmp_image lamp() {
    picture p(48, 12);
    cairo_t* cr = p.cr();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    fill_rectangle(cr, key, 0, 0, 48, 12);
    for (int i = 0; i < 4; ++i) {
        set_colour(cr, shade(lamps[i], -0.4));
        // Each lamp has three layers: a dark rim of radius 5.5, the lamp colour at radius 4.5, and
        // a light spot of radius 1.5 offset up and left.
        cairo_arc(cr, 12 * i + 6, 6, 5.5, 0, 2 * pi);
        cairo_fill(cr);
        set_colour(cr, lamps[i]);
        cairo_arc(cr, 12 * i + 6, 6, 4.5, 0, 2 * pi);
        cairo_fill(cr);
        set_colour(cr, shade(lamps[i], 0.6));
        cairo_arc(cr, 12 * i + 4.5, 4.5, 1.5, 0, 2 * pi);
        cairo_fill(cr);
    }
    return p.image(false);
}

// The outline and inside of the chat panel: two pixels, stretched.
sys::bmp_image well() {
    // Pixel 0 is the outline and pixel 1 the inside, which matches the "0,0,1,1" and "1,0,1,1"
    // sources in skin_lines.
    picture p(2, 1);
    fill_rectangle(p.cr(), edit_outline, 0, 0, 1, 1);
    fill_rectangle(p.cr(), 0xFFFFFF, 1, 0, 1, 1);
    return p.image(false);
}

// Push buttons: five 24 x 24 cells (normal, focus, hover, pressed,
// disabled) with rounded corners in the alpha channel.
sys::bmp_image button() {
    picture p(24 * 5, 24);
    cairo_t* cr = p.cr();
    for (int state = 0; state < 5; ++state) {
        const std::uint32_t colour = button_states[state];
        // The half-pixel offset puts the one-pixel stroke on pixel centres within the 24-pixel
        // cell. Radius 5 fits inside the 6-pixel corner parts of alpha_nine_slice.
        rounded_rectangle(cr, 24.0 * state + 0.5, 0.5, 23, 23, 5);
        set_colour(cr, colour);
        cairo_fill_preserve(cr);
        set_colour(cr, shade(colour, -0.35));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        set_colour(cr, shade(colour, 0.3));
        // A one-pixel highlight on row 1, spanning x 5 to 18 of the cell.
        cairo_rectangle(cr, 24.0 * state + 5, 1, 14, 1);
        cairo_fill(cr);
    }
    return p.image(true);
}

// Only adds a segment to the path. Callers stroke or fill several segments together.
void glyph_line(cairo_t* cr, double x1, double y1, double x2, double y2) {
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
}

// Title buttons: 23-pixel cells; 0-2 backgrounds (normal, hot, hot and
// pressed), 3-7 glyphs (minimize, restore, close, maximize, iconize).
sys::bmp_image title_buttons() {
    picture p(23 * 8, 23);
    cairo_t* cr = p.cr();
    // Cell 0 is white drawn at 25% alpha, while the hot and pressed cells are opaque.
    const std::uint32_t backgrounds[3] = {0xFFFFFF, title_hot, title_pressed};
    for (int cell = 0; cell < 3; ++cell) {
        rounded_rectangle(cr, 23.0 * cell + 1, 1, 21, 21, 4);
        set_colour(cr, backgrounds[cell], cell == 0 ? 0.25 : 1);
        cairo_fill(cr);
    }
    set_colour(cr, glyph);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double minimize = 23 * 3, restore = 23 * 4, close = 23 * 5, maximize = 23 * 6, iconize = 23 * 7;
    glyph_line(cr, minimize + 7, 15, minimize + 16, 15);
    cairo_rectangle(cr, restore + 9, 6, 8, 8);
    cairo_rectangle(cr, restore + 6, 9, 8, 8);
    glyph_line(cr, close + 7, 7, close + 16, 16);
    glyph_line(cr, close + 16, 7, close + 7, 16);
    cairo_rectangle(cr, maximize + 6, 6, 11, 11);
    // A single stroke draws the minimize, restore, close and maximize paths. The iconize square is
    // then filled as a separate path.
    cairo_stroke(cr);
    cairo_rectangle(cr, iconize + 6, 12, 6, 6);
    cairo_fill(cr);
    return p.image(true);
}

void triangle(cairo_t* cr, double x, bool up) {
    // The up arrow has its tip at y 5 and base at y 10. The down arrow is flipped, with tip at 11
    // and base at 6.
    const double tip = up ? 5 : 11, base = up ? 10 : 6;
    cairo_move_to(cr, x + 8, tip);
    cairo_line_to(cr, x + 12, base);
    cairo_line_to(cr, x + 4, base);
    cairo_close_path(cr);
    set_colour(cr, 0xFFFFFF);
    cairo_fill(cr);
}

// Scroll bar "18": 16-pixel cells: down arrow, down pressed, up arrow, up
// pressed, track.
sys::bmp_image scroll_bar() {
    picture p(16 * 5, 16);
    cairo_t* cr = p.cr();
    for (int cell = 0; cell < 4; ++cell) {
        // Odd cells use the pressed colour. Cells 0 and 1 get down arrows and cells 2 and 3 up
        // arrows.
        fill_rectangle(cr, cell % 2 ? scroll_arrow_pressed : scroll_arrow, 16.0 * cell, 0, 16, 16);
        triangle(cr, 16.0 * cell, cell >= 2);
    }
    fill_rectangle(cr, scroll_track, 64, 0, 16, 16);
    // The track cell spans x 64 to 79, with an edit-band line in each of its outer columns.
    fill_rectangle(cr, edit_band, 64, 0, 1, 16);
    fill_rectangle(cr, edit_band, 79, 0, 1, 16);
    return p.image(false);
}

// Scroll bar thumb "19": normal and pressed, 16 x 16 each.
sys::bmp_image thumb() {
    picture p(32, 16);
    cairo_t* cr = p.cr();
    for (int cell = 0; cell < 2; ++cell) {
        fill_rectangle(cr, scroll_track, 16.0 * cell, 0, 16, 16);
        // The thumb is 12 pixels wide, leaving 2 pixels of track visible on each side.
        rounded_rectangle(cr, 16.0 * cell + 2, 0, 12, 16, 4);
        set_colour(cr, cell ? scroll_thumb_pressed : scroll_thumb);
        cairo_fill(cr);
    }
    return p.image(false);
}

// A bordered box for 9-slice frames: `outline` one pixel, `band` up to
// `border` pixels, `inside` within.
sys::bmp_image bordered(int side, int border, std::uint32_t outline, std::uint32_t band,
                        std::uint32_t inside) {
    // For edge (18, border 6): a one-pixel outline ring, a 5-pixel band, and a 6x6 inside at 6,6.
    // For the tooltip (6, border 2), the 2x2 inside takes the same colour as the band.
    picture p(side, side);
    fill_rectangle(p.cr(), outline, 0, 0, side, side);
    fill_rectangle(p.cr(), band, 1, 1, side - 2, side - 2);
    fill_rectangle(p.cr(), inside, border, border, side - 2 * border, side - 2 * border);
    return p.image(false);
}

// Our logo: a ring with a spark.
void logo_shape(cairo_t* cr, double size) {
    const double c = size / 2;
    set_colour(cr, logo);
    cairo_set_line_width(cr, size * 0.14);
    // The ring's arc leaves a gap near the right. At size 88, the radius is 29.92 and the line
    // width 12.32.
    cairo_arc(cr, c, c, size * 0.34, 0.3 * pi, 1.95 * pi);
    cairo_stroke(cr);
    set_colour(cr, logo_spark);
    cairo_arc(cr, c + size * 0.3, c - size * 0.22, size * 0.1, 0, 2 * pi);
    cairo_fill(cr);
}

sys::bmp_image logo_picture() {
    picture p(96, 88);
    fill_rectangle(p.cr(), client_area, 0, 0, 96, 88);
    // Shifting by 4 centres the 88-pixel logo in the 96-pixel width.
    cairo_translate(p.cr(), 4, 0);
    logo_shape(p.cr(), 88);
    return p.image(false);
}

sys::bmp_image logo_icon() {
    picture p(20, 20);
    logo_shape(p.cr(), 20);
    return p.image(true);
}

// 16 x 16 icons for button images, drawn by `draw` on transparency.
template <class Draw>
sys::bmp_image icon(Draw draw) {
    // Every icon shares 2-pixel round-capped lines on a transparent 16x16 picture.
    picture p(16, 16);
    cairo_set_line_width(p.cr(), 2);
    cairo_set_line_cap(p.cr(), CAIRO_LINE_CAP_ROUND);
    draw(p.cr());
    return p.image(true);
}

sys::bmp_image close_icon() {
    return icon([](cairo_t* cr) {
        set_colour(cr, 0xFFFFFF);
        glyph_line(cr, 4, 4, 12, 12);
        glyph_line(cr, 12, 4, 4, 12);
        cairo_stroke(cr);
    });
}

sys::bmp_image send_icon() {
    return icon([](cairo_t* cr) {
        set_colour(cr, 0xFFFFFF);
        cairo_move_to(cr, 3, 3);
        cairo_line_to(cr, 14, 8);
        cairo_line_to(cr, 3, 13);
        cairo_line_to(cr, 5, 8);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
}

sys::bmp_image settings_icon() {
    return icon([](cairo_t* cr) {
        set_colour(cr, 0xFFFFFF);
        // Eight spokes 45 degrees apart, running from radius 4 to 7 around 8,8, are stroked
        // together, followed by a ring of radius 3.5.
        for (int i = 0; i < 8; ++i) {
            const double a = i * pi / 4;
            glyph_line(cr, 8 + 4 * std::cos(a), 8 + 4 * std::sin(a), 8 + 7 * std::cos(a),
                       8 + 7 * std::sin(a));
        }
        cairo_stroke(cr);
        cairo_arc(cr, 8, 8, 3.5, 0, 2 * pi);
        cairo_stroke(cr);
    });
}

sys::bmp_image plugin_icon(bool active) {
    return icon([active](cairo_t* cr) {
        rounded_rectangle(cr, 1, 1, 14, 14, 3);
        // Active icons draw a white tick on the connected green. Inactive ones draw a red slash on
        // the disabled grey.
        set_colour(cr, active ? lamps[2] : button_states[4]);
        cairo_fill(cr);
        set_colour(cr, active ? 0xFFFFFF : 0xC03030);
        if (active) {
            cairo_move_to(cr, 4, 8);
            cairo_line_to(cr, 7, 11);
            cairo_line_to(cr, 12, 5);
        } else {
            glyph_line(cr, 4, 12, 12, 4);
        }
        cairo_stroke(cr);
    });
}

// The pattern behind controls: the client colour with a faint diagonal.
sys::bmp_image background_pattern() {
    picture p(8, 8);
    fill_rectangle(p.cr(), client_area, 0, 0, 8, 8);
    // Eight pixels 4% darker than the client colour form a diagonal from the bottom left (0,7) to
    // the top right (7,0).
    for (int i = 0; i < 8; ++i) fill_rectangle(p.cr(), shade(client_area, -0.04), i, 7 - i, 1, 1);
    return p.image(false);
}

}  // namespace

// Every call draws all the pictures afresh. The list order is the order main writes them.
std::vector<skin_picture> skin_pictures() {
    return {
        {"skin/frame.bmp", frame()},
        {"skin/client-bk.bmp", client_background()},
        {"skin/shine.bmp", shine()},
        {"skin/lamp.bmp", lamp()},
        {"skin/well.bmp", well()},
        {"skin/button.bmp", button()},
        {"skin/title-buttons.bmp", title_buttons()},
        {"skin/scroll-bar.bmp", scroll_bar()},
        {"skin/scroll-thumb.bmp", thumb()},
        {"skin/edge.bmp", bordered(18, 6, edit_outline, edit_band, 0xFFFFFF)},
        {"skin/tooltip.bmp", bordered(6, 2, tooltip_border, tooltip, tooltip)},
        {"skin/logo-icon-small.bmp", logo_icon()},
        {"skin/close.bmp", close_icon()},
        {"skin/send.bmp", send_icon()},
        {"skin/settings.bmp", settings_icon()},
        {"skin/plugin-active.bmp", plugin_icon(true)},
        {"skin/plugin-disabled.bmp", plugin_icon(false)},
        {"logo.bmp", logo_picture()},
        {"cli-bk.bmp", background_pattern()},
    };
}

}  // namespace skin_gen
