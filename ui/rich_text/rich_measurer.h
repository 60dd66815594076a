#pragma once
// What laying out rich text needs to know about fonts and images. The real
// one measures with pango (pango_measurer.h); tests give every character the
// same width.

#include <optional>
#include <string_view>

#include "platform/wsl/font.h"
#include "platform/wsl/rect.h"

namespace qor::ui {

struct font_height {
    int ascent = 0;   // above the baseline, leading included
    int descent = 0;  // below it
};

class rich_measurer {
public:
    virtual ~rich_measurer() = default;
    // The advance width of one line of `utf8` in `font`.
    virtual int text_width(const wsl::font_spec& font, std::string_view utf8) = 0;
    virtual font_height height_of(const wsl::font_spec& font) = 0;
    // The cell size of the texture, none when there is no such texture.
    virtual std::optional<wsl::size> image_size(std::string_view texture) = 0;
};

}  // namespace qor::ui
