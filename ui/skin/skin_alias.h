#pragma once
// Aliases: named lists of drawing steps that paint a window area from
// textures.

#include <string>
#include <vector>

#include "ui/skin/skin_expression.h"

namespace qor::ui {

enum class blt_mode {
    tile = 0,     // "Bit": the cell repeated over the destination
    stretch = 1,  // "Stretch": a source rectangle scaled onto the destination
    masked = 2,   // "Mask": the pixels a mask texture's cell selects
    alpha = 3,    // "Alpha": the cell blended with its per-pixel alpha
};

struct drawing_step {
    std::string texture;
    blt_mode mode = blt_mode::tile;
    skin_value x, y, width, height;  // destination, with anchor flags
    int source_x = 0;
    int source_y = 0;
    int a = 0;  // source width (stretch) or mask cell x (masked)
    int b = 0;  // source height (stretch) or mask cell y (masked)
    std::string mask_texture;  // masked mode
};

using skin_alias = std::vector<drawing_step>;

}  // namespace qor::ui
