#pragma once
// Draws the steps of an alias, and single texture cells, with cairo.
//
//   tile     the cell (its cell size, from the step's source position plus
//            the state offset) repeated over the destination from its
//            top-left corner and cut to it;
//   stretch  the source rectangle (x, y, a, b) plus the state offset scaled
//            onto the destination with good filtering;
//   masked   the destination-sized area at the source position plus the
//            state offset, only where the mask texture's cell at (a, b)
//            plus the mask's own state offset is dark (a "mask" texture is
//            black where its source is opaque);
//   alpha    the cell blended with its per-pixel alpha, scaled onto the
//            destination when the sizes differ; a texture without alpha
//            draws opaque.
// Source areas reaching past the bitmap are cut to it. Nothing is drawn
// outside the destination.

#include <cairo.h>

#include "ui/skin/skin_rect.h"
#include "ui/skin/skin_texture.h"

namespace qor::ui {

void paint_step(cairo_t* cr, const drawing_step& step, const placed_rect& destination,
                const skin_texture& texture, const skin_texture* mask, int state);

// Cell 0 of the texture with its bottom on `baseline`, alpha-blended when
// the texture has alpha.
void paint_texture_cell(cairo_t* cr, const skin_texture& texture, int x, int baseline);

}  // namespace qor::ui
