/*
 * Builds Pango layouts on a cairo context with a fixed resolution, hinted metrics and the font's
 * family, size, weight, style and underline, and strips draw_text prefixes while recording which
 * character to underline.
 */
#include "platform/wsl/text_layout.h"

#include <algorithm>

namespace wsl::detail {

PangoLayout* make_layout(cairo_t* cr, const font_spec& font, std::string_view utf8) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_resolution(context, screen_dpi);
    // Metrics hinted to whole pixels, so sizes do not depend on where the
    // text is drawn.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Needed after changing the context so the layout picks up the new resolution and options.
    pango_layout_context_changed(layout);

    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    // Pango sizes are points times PANGO_SCALE, e.g. 9 points gives 9 * 1024 = 9216.
    pango_font_description_set_size(description, static_cast<int>(font.points * PANGO_SCALE));
    pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    if (font.underline) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attributes);
        // The layout keeps its own reference, so this drops only ours.
        pango_attr_list_unref(attributes);
    }
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

// Examples: "&File" gives "File" with underline_at 0; "A&&B" gives "A&B" with none; "a&b&c" gives
// "abc" with 1, as only the first prefix counts.
prefixed_text strip_prefixes(std::string_view utf8) {
    prefixed_text result;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A lone '&' at the end is kept as an ordinary character.
        if (utf8[i] == '&' && i + 1 < utf8.size()) {
            ++i;
            if (utf8[i] != '&' && result.underline_at < 0) {
                result.underline_at = static_cast<int>(result.text.size());
            }
        }
        result.text.push_back(utf8[i]);
    }
    return result;
}

}  // namespace wsl::detail
