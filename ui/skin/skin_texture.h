#pragma once
// A texture: a bitmap cut into equal cells, one cell per visual state.

#include "ui/skin/surface.h"

namespace qor::ui {

struct skin_texture {
    surface_ref bitmap;  // RGB24: the picture drawn opaque
    surface_ref alpha;   // ARGB32, premultiplied: only for 32-bit source files
    int cell_width = 0;
    int cell_height = 0;
    int step_x = 0;  // offset from the cell of state n to that of state n + 1
    int step_y = 0;

    bool has_alpha() const { return static_cast<bool>(alpha); }
    // Cell and step cover the whole bitmap (derived textures).
    void use_whole_bitmap() {
        cell_width = bitmap.width();
        cell_height = bitmap.height();
        step_x = 0;
        step_y = 0;
    }
};

}  // namespace qor::ui
