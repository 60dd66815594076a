/*
 * Chooses a message box icon from the MB_ICON bits of a type and draws it with cairo into a
 * wsl::bitmap. draw_message_icon opens a cairo context on the bitmap's surface, draw paints the
 * shape for the chosen icon, and the context is destroyed and the surface flushed before the
 * bitmap is returned.
 */
#include "ui/dialogs/message_icon.h"

#include <cairo.h>

#include "platform/wsl/constants.h"

namespace qor::ui {
namespace {

// Colour components in cairo's 0 to 1 range.
struct rgb {
    double red, green, blue;
};

constexpr rgb amber{0.96, 0.71, 0.10};
constexpr rgb info_blue{0.16, 0.42, 0.80};
constexpr rgb error_red{0.82, 0.16, 0.16};
constexpr rgb white{1.0, 1.0, 1.0};
constexpr rgb dark{0.15, 0.15, 0.15};

void set_colour(cairo_t* cr, const rgb& c) { cairo_set_source_rgb(cr, c.red, c.green, c.blue); }

// `text` in bold, centred on (x, y).
void centred_text(cairo_t* cr, const char* text, double x, double y, double height, const rgb& colour) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, height);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    set_colour(cr, colour);
    cairo_move_to(cr, x - extents.width / 2 - extents.x_bearing, y - extents.height / 2 - extents.y_bearing);
    cairo_show_text(cr, text);
}

// The radius of size/2 - 1 leaves one pixel of room, so the antialiased edge stays inside the
// bitmap.
void disc(cairo_t* cr, double size, const rgb& colour) {
    cairo_arc(cr, size / 2, size / 2, size / 2 - 1, 0, 2 * 3.14159265358979);
    set_colour(cr, colour);
    cairo_fill(cr);
}

// Coordinates are pixels in a size x size square. The triangle is inset 1 pixel at the top and
// sides and 2 at the bottom. Its "!" is centred at 62% of the height, below the middle, in the
// wider part of the triangle.
void draw(cairo_t* cr, message_icon icon, double size) {
    switch (icon) {
    case message_icon::exclamation:
        cairo_move_to(cr, size / 2, 1);
        cairo_line_to(cr, size - 1, size - 2);
        cairo_line_to(cr, 1, size - 2);
        cairo_close_path(cr);
        set_colour(cr, amber);
        cairo_fill(cr);
        centred_text(cr, "!", size / 2, size * 0.62, size * 0.55, dark);
        return;
    case message_icon::information:
        disc(cr, size, info_blue);
        centred_text(cr, "i", size / 2, size / 2, size * 0.6, white);
        return;
    case message_icon::question:
        disc(cr, size, info_blue);
        centred_text(cr, "?", size / 2, size / 2, size * 0.6, white);
        return;
    case message_icon::error: {
        disc(cr, size, error_red);
        // Each arm of the cross reaches 20% of the size from the centre. At 32 pixels that is 6.4
        // pixels, with strokes 3.84 pixels wide and round caps.
        const double reach = size * 0.2;
        cairo_set_line_width(cr, size * 0.12);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        set_colour(cr, white);
        cairo_move_to(cr, size / 2 - reach, size / 2 - reach);
        cairo_line_to(cr, size / 2 + reach, size / 2 + reach);
        cairo_move_to(cr, size / 2 + reach, size / 2 - reach);
        cairo_line_to(cr, size / 2 - reach, size / 2 + reach);
        cairo_stroke(cr);
        return;
    }
    case message_icon::none: return;
    }
}

}  // namespace

// Only the MB_ICONMASK bits count. No icon bits on an MB_YESNO box still gives the question icon,
// and any unlisted bit pattern gives none.
message_icon message_icon_of(std::uint32_t type) {
    switch (type & wsl::MB_ICONMASK) {
    case wsl::MB_ICONEXCLAMATION: return message_icon::exclamation;
    case wsl::MB_ICONASTERISK: return message_icon::information;
    case wsl::MB_ICONQUESTION: return message_icon::question;
    case wsl::MB_ICONHAND: return message_icon::error;
    case 0: return (type & wsl::MB_TYPEMASK) == wsl::MB_YESNO ? message_icon::question : message_icon::none;
    default: return message_icon::none;
    }
}

wsl::bitmap draw_message_icon(message_icon icon, int size) {
    // No icon, or a size of zero or less, gives an empty bitmap; the message box hides its icon
    // control on empty.
    if (icon == message_icon::none || size <= 0) return {};
    wsl::bitmap picture(size, size);
    // An empty bitmap, such as one that failed to allocate, is returned as it is, without any
    // drawing.
    if (picture.empty()) return picture;
    cairo_t* cr = cairo_create(picture.surface());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    draw(cr, icon, size);
    cairo_destroy(cr);
    // The flush comes after the context is destroyed, so the drawn pixels are in the surface
    // memory before the bitmap is used.
    cairo_surface_flush(picture.surface());
    return picture;
}

}  // namespace qor::ui
