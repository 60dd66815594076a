/*
 * Measures text with pango on a throwaway cairo context and derives dialog base units from that
 * measurement, so dialog templates can be converted to pixels; text_extent feeds
 * dialog_base_units, which feeds dialog_units_to_pixels.
 */
#include "platform/wsl/font.h"

#include "platform/wsl/text_layout.h"

namespace wsl {

font_spec dialog_font() { return {}; }

size text_extent(const font_spec& font, std::string_view utf8) {
    // Pango needs a cairo context to lay out text, so a 1x1 surface exists only to supply one; the
    // layout, context and surface are freed in that order before returning.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    PangoLayout* layout = detail::make_layout(cr, font, utf8);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return {logical.width, logical.height};
}

size dialog_base_units(const font_spec& font) {
    const size letters = text_extent(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Example: letters 312 pixels wide gives (312 / 26 + 1) / 2 = (12 + 1) / 2 = 6, so a left of 8
    // dialog units becomes 8 * 6 / 4 = 12 pixels.
    return {(letters.cx / 26 + 1) / 2, letters.cy};
}

rect dialog_units_to_pixels(const rect& units, const font_spec& font) {
    const size base = dialog_base_units(font);
    return {units.left * base.cx / 4, units.top * base.cy / 8, units.right * base.cx / 4,
            units.bottom * base.cy / 8};
}

}  // namespace wsl
