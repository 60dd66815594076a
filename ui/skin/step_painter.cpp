/*
 * Paints one drawing step of a skin texture onto a cairo context, choosing by the step's mode
 * between tiling, scaling, a masked copy and alpha blending. paint_step first moves the step's
 * source position by the state number times the texture's step, then hands off to one painter. The
 * painters copy the wanted source area out with cut_area, which cuts it to the bitmap. They then
 * clip the context to where that part lands with clip_to and paint it. The cairo_save and
 * cairo_restore around each call undo the clip and source, so the caller's context comes back
 * unchanged.
 */
#include "ui/skin/step_painter.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace qor::ui {
namespace {

// A part of a bitmap copied out: `offset_x/y` is where it lies relative to
// the area that was asked for.
struct bitmap_cut {
    surface_ref pixels;
    int offset_x = 0;
    int offset_y = 0;
};

// Works in long long so x + width cannot overflow int, and returns nullopt for a non-positive size
// or an area wholly outside the bitmap. Example: bitmap 100x50, asked (-10, 20, 30, 40): left 0,
// top 20, right 20, bottom 50, so the cut is 20x30 with offset_x 10 and offset_y 0.
std::optional<bitmap_cut> cut_area(const surface_ref& bitmap, long long x, long long y,
                                   long long width, long long height) {
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right = std::min<long long>(x + width, bitmap.width());
    const long long bottom = std::min<long long>(y + height, bitmap.height());
    if (width <= 0 || height <= 0 || left >= right || top >= bottom) return std::nullopt;
    bitmap_cut cut{make_surface(CAIRO_FORMAT_ARGB32, static_cast<int>(right - left),
                                static_cast<int>(bottom - top)),
                   static_cast<int>(left - x), static_cast<int>(top - y)};
    cairo_t* cr = cairo_create(cut.pixels.get());
    // SOURCE copies the bitmap's pixels, alpha included, instead of blending them onto the fresh
    // transparent surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Placing the bitmap at (-left, -top) brings its pixel (left, top) to the cut's origin.
    cairo_set_source_surface(cr, bitmap.get(), static_cast<double>(-left), static_cast<double>(-top));
    cairo_paint(cr);
    cairo_destroy(cr);
    return cut;
}

// Clips the context to the destination (within what it may draw at all);
// false when nothing of it is visible.
bool clip_to(cairo_t* cr, double x, double y, double width, double height) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Intersecting with the current clip extents lets an empty result be noticed, so callers skip
    // painting when nothing would show.
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const double left = std::max(x1, x), top = std::max(y1, y);
    const double right = std::min(x2, x + width), bottom = std::min(y2, y + height);
    if (left >= right || top >= bottom) return false;
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    return true;
}

void paint_pattern(cairo_t* cr, cairo_surface_t* source, double x, double y, double scale_x,
                   double scale_y, cairo_extend_t extend) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_matrix_t matrix;
    // The pattern matrix maps user space to pattern space, so a user point p lands on (p - (x, y))
    // / scale. Pattern pixel 0 starts at x, and with scale 2 the user point x + 4 reads pattern
    // pixel 2.
    cairo_matrix_init_scale(&matrix, 1 / scale_x, 1 / scale_y);
    cairo_matrix_translate(&matrix, -x, -y);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_extend(pattern, extend);
    // At 1:1, nearest filtering keeps pixels exact; any scaling uses smoother filtering.
    cairo_pattern_set_filter(pattern, scale_x == 1 && scale_y == 1 ? CAIRO_FILTER_NEAREST
                                                                   : CAIRO_FILTER_GOOD);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
}

// The area (x, y, w, h) of `bitmap` scaled onto the destination.
void paint_scaled(cairo_t* cr, const surface_ref& bitmap, long long x, long long y, int width,
                  int height, const placed_rect& to) {
    if (to.width <= 0 || to.height <= 0) return;
    const std::optional<bitmap_cut> cut = cut_area(bitmap, x, y, width, height);
    if (!cut) return;
    // The scale comes from the requested size, not the cut's, so an area partly past the bitmap
    // keeps its proportions. Example: width 20 onto 40 gives scale 2, and a cut offset_x of 5
    // starts the picture 10 units right of to.x.
    const double scale_x = static_cast<double>(to.width) / width;
    const double scale_y = static_cast<double>(to.height) / height;
    const double left = to.x + cut->offset_x * scale_x;
    const double top = to.y + cut->offset_y * scale_y;
    // The clip to the cut's scaled area keeps PAD's repeated edge pixels from spreading over the
    // rest of the destination.
    if (!clip_to(cr, left, top, cut->pixels.width() * scale_x, cut->pixels.height() * scale_y)) {
        return;
    }
    paint_pattern(cr, cut->pixels.get(), left, top, scale_x, scale_y, CAIRO_EXTEND_PAD);
}

void paint_tiled(cairo_t* cr, const skin_texture& texture, long long x, long long y,
                 const placed_rect& to) {
    const std::optional<bitmap_cut> cell =
        cut_area(texture.bitmap, x, y, texture.cell_width, texture.cell_height);
    // The cut's offset shifts the tile origin when the cell starts outside the bitmap; REPEAT then
    // fills the whole clipped destination.
    if (!cell || !clip_to(cr, to.x, to.y, to.width, to.height)) return;
    paint_pattern(cr, cell->pixels.get(), to.x + cell->offset_x, to.y + cell->offset_y, 1, 1,
                  CAIRO_EXTEND_REPEAT);
}

bool is_dark(std::uint32_t pixel) {
    const unsigned r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
    // Weighted brightness with weights per thousand, compared with the midpoint 128. Pure red
    // gives 76245, which is below 128000 and so counts as dark; white gives 255000, which does
    // not.
    return r * 299 + g * 587 + b * 114 < 128 * 1000;
}

// Opaque (255) where the mask bitmap at (mask_x, mask_y) + pixel is dark.
surface_ref selection(const surface_ref& mask, long long mask_x, long long mask_y, int width,
                      int height) {
    surface_ref chosen = make_surface(CAIRO_FORMAT_A8, width, height);
    // The surface is flushed before its bytes are written directly and marked dirty afterwards, so
    // cairo sees the new mask.
    cairo_surface_flush(chosen.get());
    unsigned char* data = cairo_image_surface_get_data(chosen.get());
    const int stride = cairo_image_surface_get_stride(chosen.get());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const long long mx = mask_x + x, my = mask_y + y;
            // Mask positions outside the mask bitmap are not dark, so the mask leaves them
            // transparent (0).
            const bool inside = mx >= 0 && my >= 0 && mx < mask.width() && my < mask.height();
            data[static_cast<std::ptrdiff_t>(y) * stride + x] =
                inside && is_dark(mask.pixel(static_cast<int>(mx), static_cast<int>(my))) ? 255 : 0;
        }
    }
    cairo_surface_mark_dirty(chosen.get());
    return chosen;
}

void paint_masked(cairo_t* cr, const skin_texture& texture, long long x, long long y,
                  const skin_texture& mask, long long mask_x, long long mask_y,
                  const placed_rect& to) {
    // No scaling here: the source area is the destination's size, and the mask origin moves by the
    // same cut offsets so each mask pixel lines up with its source pixel.
    const std::optional<bitmap_cut> cut = cut_area(texture.bitmap, x, y, to.width, to.height);
    if (!cut) return;
    const double left = to.x + cut->offset_x, top = to.y + cut->offset_y;
    if (!clip_to(cr, left, top, cut->pixels.width(), cut->pixels.height())) return;
    const surface_ref chosen = selection(mask.bitmap, mask_x + cut->offset_x,
                                         mask_y + cut->offset_y, cut->pixels.width(),
                                         cut->pixels.height());
    cairo_set_source_surface(cr, cut->pixels.get(), left, top);
    // The cut is painted only where the A8 selection is 255.
    cairo_mask_surface(cr, chosen.get(), left, top);
}

}  // namespace

void paint_step(cairo_t* cr, const drawing_step& step, const placed_rect& to,
                const skin_texture& texture, const skin_texture* mask, int state) {
    // The state offset is computed in long long so a large state times a large step cannot
    // overflow. Example: source_x 0, step_x 20, state 3 gives x = 60.
    const long long x = step.source_x + static_cast<long long>(state) * texture.step_x;
    const long long y = step.source_y + static_cast<long long>(state) * texture.step_y;
    cairo_save(cr);
    switch (step.mode) {
        case blt_mode::tile:
            paint_tiled(cr, texture, x, y, to);
            break;
        case blt_mode::stretch:
            // a and b are the source width and height here; a zero or negative size draws nothing
            // and never divides by zero in paint_scaled.
            if (step.a > 0 && step.b > 0) paint_scaled(cr, texture.bitmap, x, y, step.a, step.b, to);
            break;
        case blt_mode::masked:
            // Without a mask texture the masked step draws nothing; the mask moves by its own
            // step, not the texture's.
            if (mask) {
                paint_masked(cr, texture, x, y, *mask,
                             step.a + static_cast<long long>(state) * mask->step_x,
                             step.b + static_cast<long long>(state) * mask->step_y, to);
            }
            break;
        case blt_mode::alpha:
            if (texture.cell_width > 0 && texture.cell_height > 0) {
                // A texture without an alpha surface falls back to its opaque bitmap.
                paint_scaled(cr, texture.has_alpha() ? texture.alpha : texture.bitmap, x, y,
                             texture.cell_width, texture.cell_height, to);
            }
            break;
    }
    cairo_restore(cr);
}

void paint_texture_cell(cairo_t* cr, const skin_texture& texture, int x, int baseline) {
    if (texture.cell_width <= 0 || texture.cell_height <= 0) return;
    cairo_save(cr);
    // The top is computed in long long and clamped at INT_MIN. Example: baseline 100 and cell
    // height 16 give top 84, drawn at scale 1 from the bitmap's origin.
    const long long top = static_cast<long long>(baseline) - texture.cell_height;
    paint_scaled(cr, texture.has_alpha() ? texture.alpha : texture.bitmap, 0, 0,
                 texture.cell_width, texture.cell_height,
                 placed_rect{x, static_cast<int>(std::max<long long>(top, INT_MIN)),
                             texture.cell_width, texture.cell_height});
    cairo_restore(cr);
}

}  // namespace qor::ui
