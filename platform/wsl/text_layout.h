#pragma once
// Pango layouts for our fonts at 96 dpi, and the prefix rule of draw_text:
// "&x" underlines x, "&&" is one "&".

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wsl/font.h"

namespace wsl::detail {

// A layout on `cr` in `font` holding `utf8`; the caller unrefs it.
PangoLayout* make_layout(cairo_t* cr, const font_spec& font, std::string_view utf8);

struct prefixed_text {
    std::string text;        // without the prefix characters
    int underline_at = -1;   // byte offset of the underlined character, -1 none
};
prefixed_text strip_prefixes(std::string_view utf8);

}  // namespace wsl::detail
