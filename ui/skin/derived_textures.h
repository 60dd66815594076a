#pragma once
// Textures made from other textures by the "mask", "rotate" and "flip"
// lines of a skin file.

#include <optional>

#include "ui/skin/skin_texture.h"

namespace qor::ui {

struct masked_pair {
    skin_texture source;  // the source with its key-coloured pixels set to black
    skin_texture mask;    // black where the source is opaque, white where it is not
};

// The key colour is the source bitmap's top-left pixel. The mask gets the
// given cell size and step; the source keeps its own.
masked_pair make_mask(const skin_texture& source, int cell_width, int cell_height, int step_x,
                      int step_y);

// A copy turned clockwise by `degrees` on the screen, normalised into
// [0, 360). Quarter turns move pixels exactly; other angles are sampled
// bilinearly into the bounding box of the turned picture, whose corners take
// the source's top-left colour in the bitmap (so a later mask or window
// shape sees them as background) and are transparent in the alpha data.
// The cell is the whole bitmap. None when the turned picture would be
// larger than a bitmap file may be. Call only with a normalised angle other
// than 0.
std::optional<skin_texture> rotate_texture(const skin_texture& source, int degrees);

// A copy mirrored left to right and/or top to bottom; the cell is the whole
// bitmap.
skin_texture flip_texture(const skin_texture& source, bool horizontal, bool vertical);

// `degrees` in [0, 360).
int normalised_angle(int degrees);

}  // namespace qor::ui
