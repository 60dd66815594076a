// Text output of the device context (draw_text with its DT_ formats).

#include <algorithm>

#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/text_layout.h"

namespace wsl {
namespace {

// Single-line text shows line breaks as spaces.
std::string one_line(std::string text) {
    // Each \n and \r becomes its own space, so a \r\n pair turns into two spaces.
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// `at` is a byte offset into the layout's text; one whole UTF-8 character starting there is
// underlined, and a negative value leaves the text alone.
void underline(PangoLayout* layout, int at) {
    if (at < 0) return;
    PangoAttrList* attributes = pango_layout_get_attributes(layout);
    // The layout's own list is copied rather than changed in place; setting it takes its own
    // reference, so ours is released at the end.
    attributes = attributes ? pango_attr_list_copy(attributes) : pango_attr_list_new();
    PangoAttribute* line = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    const char* text = pango_layout_get_text(layout);
    line->start_index = static_cast<guint>(at);
    // The end is the byte after the character, so a multi-byte character is underlined in full.
    line->end_index = static_cast<guint>(g_utf8_next_char(text + at) - text);
    pango_attr_list_insert(attributes, line);
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
}

}  // namespace

size dc::text_extent(std::string_view utf8) const { return wsl::text_extent(state_.font, utf8); }

int dc::draw_text(std::string_view utf8, rect& r, std::uint32_t format) {
    apply();
    detail::prefixed_text shown;
    if ((format & DT_NOPREFIX) != 0) {
        shown.text = std::string(utf8);
    } else {
        shown = detail::strip_prefixes(utf8);
        // The prefix markers are still removed; only their underline is dropped.
        if ((format & DT_HIDEPREFIX) != 0) shown.underline_at = -1;
    }
    const bool single = (format & DT_SINGLELINE) != 0;
    if (single) shown.text = one_line(std::move(shown.text));

    PangoLayout* layout = detail::make_layout(cr_, state_.font, shown.text);
    underline(layout, shown.underline_at);
    // Word breaking is ignored for single-line text.
    const bool wraps = (format & DT_WORDBREAK) != 0 && !single;
    const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
    if (wraps || ellipsis) {
        // The width is set only when wrapping or cutting; a negative rectangle width becomes 0.
        pango_layout_set_width(layout, std::max(0, r.width()) * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    if (ellipsis) {
        pango_layout_set_ellipsize(layout, (format & DT_PATH_ELLIPSIS) != 0 ? PANGO_ELLIPSIZE_MIDDLE
                                                                            : PANGO_ELLIPSIZE_END);
        // A height of 0 keeps ellipsized text to a single line.
        if (!wraps) pango_layout_set_height(layout, 0);  // one line, cut
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    const int width = logical.width;
    const int height = logical.height;

    if ((format & DT_CALCRECT) != 0) {
        // Wrapped text keeps the given width and only the bottom moves; unwrapped text 57 pixels
        // wide at left 10 gets right 67.
        if (!wraps) r.right = r.left + width;
        r.bottom = r.top + height;
        g_object_unref(layout);
        return height;
    }

    // Alignment: pango aligns lines within a set width; a layout without one
    // is placed as a block.
    int x = r.left;
    if (wraps || ellipsis) {
        pango_layout_set_alignment(layout, (format & DT_CENTER) != 0  ? PANGO_ALIGN_CENTER
                                           : (format & DT_RIGHT) != 0 ? PANGO_ALIGN_RIGHT
                                                                      : PANGO_ALIGN_LEFT);
    } else if ((format & DT_CENTER) != 0) {
        // A 60-pixel text in a 100-pixel rectangle starts 20 pixels in; text wider than the
        // rectangle starts left of it.
        x = r.left + (r.width() - width) / 2;
    } else if ((format & DT_RIGHT) != 0) {
        x = r.right - width;
    }
    int y = r.top;
    if (single && (format & DT_VCENTER) != 0) y = r.top + (r.height() - height) / 2;
    // Vertical alignment applies only to single-line text; DT_BOTTOM is checked last, so it wins
    // over DT_VCENTER.
    if (single && (format & DT_BOTTOM) != 0) y = r.bottom - height;

    // The text clip lives between save and restore, so it does not stay on cr_ after this call.
    cairo_save(cr_);
    if ((format & DT_NOCLIP) == 0) {
        cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
        cairo_clip(cr_);
    }
    if (state_.bk_mode == OPAQUE) {
        set_source(state_.background);
        // With a set width pango aligns the lines itself, so its logical x gives where the block
        // starts.
        const int left = (wraps || ellipsis) ? r.left + logical.x : x;
        cairo_rectangle(cr_, left, y, width, height);
        cairo_fill(cr_);
    }
    set_source(state_.text);
    cairo_move_to(cr_, x, y);
    // Makes the layout match the current cairo transform before it is shown.
    pango_cairo_update_layout(cr_, layout);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
    return height;
}

}  // namespace wsl
