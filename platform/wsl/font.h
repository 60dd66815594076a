#pragma once
// Fonts and text measurement through pango at 96 dpi. The dialog font of the
// Parts maps to DejaVu Sans Condensed at 8 points, so dialog units convert
// the same on every machine.

#include <cairo.h>

#include <string>
#include <string_view>

#include "platform/wsl/rect.h"

namespace wsl {

inline constexpr double screen_dpi = 96.0;

struct font_spec {
    std::string family = "DejaVu Sans Condensed";
    double points = 8.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const font_spec&) const = default;
};

// The dialog font (the one every dialog and skinned text starts with).
font_spec dialog_font();

// The size of a single line of text in the font (logical extents: the width
// of its advance, the height of the font's line).
size text_extent(const font_spec& font, std::string_view utf8);

// The dialog base units of a font: the average width of the 52 Latin letters,
// rounded as the dialog templates expect ((width / 26 + 1) / 2), and the
// height of a line.
size dialog_base_units(const font_spec& font = dialog_font());
// Dialog units to pixels with the base units of `font`: x * cx / 4, y * cy / 8.
rect dialog_units_to_pixels(const rect& units, const font_spec& font = dialog_font());

}  // namespace wsl
