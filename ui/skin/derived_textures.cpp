/*
 * Builds derived textures by copying pixels. remap makes a new surface in which each pixel is read
 * from the source at a computed position; quarter turns and flips supply that mapping. Other
 * angles are drawn through a cairo rotation into the bounding box. make_mask splits a texture into
 * a mask and a black-keyed source, using the top-left pixel as the key. When a texture has alpha
 * data, the same mapping or rotation is applied to it, so the bitmap and the alpha stay aligned.
 */
#include "ui/skin/derived_textures.h"

#include <cmath>
#include <numbers>

#include "platform/sys/bmp_reader.h"

namespace qor::ui {
namespace {

constexpr std::uint32_t black = 0xFF000000u;
constexpr std::uint32_t white = 0xFFFFFFFFu;

cairo_format_t format_of(const surface_ref& surface) {
    return cairo_image_surface_get_format(surface.get());
}

// A new surface of the given size whose pixel (x, y) is the source's pixel
// at where(x, y).
template <class Where>
surface_ref remap(const surface_ref& source, int width, int height, Where where) {
    surface_ref out = make_surface(format_of(source), width, height);
    for_each_pixel(out, [&](int x, int y, std::uint32_t& pixel) {
        const auto [sx, sy] = where(x, y);
        pixel = source.pixel(sx, sy);
    });
    return out;
}

surface_ref copy_of(const surface_ref& source) {
    return remap(source, source.width(), source.height(), [](int x, int y) { return std::pair{x, y}; });
}

template <class Where>
skin_texture remapped(const skin_texture& source, int width, int height, Where where) {
    skin_texture out;
    out.bitmap = remap(source.bitmap, width, height, where);
    if (source.alpha) out.alpha = remap(source.alpha, width, height, where);
    // The result's cell covers the whole new bitmap.
    out.use_whole_bitmap();
    return out;
}

// The surface turned by `radians` about its centre into a box of the given
// size over `background`.
surface_ref turned(const surface_ref& source, double radians, int width, int height,
                   std::uint32_t background) {
    surface_ref out = make_surface(format_of(source), width, height);
    cairo_t* cr = cairo_create(out.get());
    // The background is given as ARGB bytes and painted first, so the corners outside the turned
    // picture keep it.
    cairo_set_source_rgba(cr, (background >> 16 & 0xFF) / 255.0, (background >> 8 & 0xFF) / 255.0,
                          (background & 0xFF) / 255.0, (background >> 24) / 255.0);
    cairo_paint(cr);
    // The three transforms place the source's centre on the box's centre before turning.
    cairo_translate(cr, width / 2.0, height / 2.0);
    cairo_rotate(cr, radians);
    cairo_translate(cr, -source.width() / 2.0, -source.height() / 2.0);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Only the source's own rectangle is filled, so bilinear sampling does not spread into the
    // corners.
    cairo_rectangle(cr, 0, 0, source.width(), source.height());
    cairo_fill(cr);
    cairo_destroy(cr);
    return out;
}

}  // namespace

// −90 gives (−90 + 360) % 360 = 270, and 450 gives (90 + 360) % 360 = 90.
int normalised_angle(int degrees) { return (degrees % 360 + 360) % 360; }

masked_pair make_mask(const skin_texture& source, int cell_width, int cell_height, int step_x,
                      int step_y) {
    const int width = source.bitmap.width(), height = source.bitmap.height();
    masked_pair pair{source, {}};
    // An empty source comes back unchanged, with an empty mask.
    if (width == 0 || height == 0) return pair;
    const std::uint32_t key = source.bitmap.pixel(0, 0);
    pair.mask.bitmap = copy_of(source.bitmap);
    for_each_pixel(pair.mask.bitmap, [&](int, int, std::uint32_t& pixel) {
        // Each pixel is compared with its top byte forced to 0xFF, against the key exactly as
        // read.
        pixel = (pixel | black) == key ? white : black;
    });
    pair.source.bitmap = copy_of(source.bitmap);
    for_each_pixel(pair.source.bitmap, [&](int, int, std::uint32_t& pixel) {
        if ((pixel | black) == key) pixel = black;
    });
    pair.mask.cell_width = cell_width;
    pair.mask.cell_height = cell_height;
    pair.mask.step_x = step_x;
    pair.mask.step_y = step_y;
    return pair;
}

std::optional<skin_texture> rotate_texture(const skin_texture& source, int degrees) {
    const int w = source.bitmap.width(), h = source.bitmap.height();
    switch (degrees) {
        case 90:
            // Width and height swap: out(x, y) = source(y, h − 1 − x). With w = 3 and h = 2,
            // out(0, 0) is source(0, 1), so the bottom-left corner goes to the top left, a
            // clockwise turn.
            return remapped(source, h, w, [h](int x, int y) { return std::pair{y, h - 1 - x}; });
        case 180:
            return remapped(source, w, h,
                            [w, h](int x, int y) { return std::pair{w - 1 - x, h - 1 - y}; });
        case 270:
            return remapped(source, h, w, [w](int x, int y) { return std::pair{w - 1 - y, x}; });
        default:
            break;
    }
    const double radians = degrees * std::numbers::pi / 180;
    const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    // The bounding box is w·|cos| + h·|sin| by w·|sin| + h·|cos|; subtracting 1e-9 stops rounding
    // error just above a whole number from adding a pixel. For example, 100 × 50 at 45° gives
    // ceil(106.07) = 107 on both sides.
    const double box_width = std::ceil(w * c + h * s - 1e-9);
    const double box_height = std::ceil(w * s + h * c - 1e-9);
    if (box_width > sys::bmp_max_side || box_height > sys::bmp_max_side) return std::nullopt;
    const int width = std::max(1, static_cast<int>(box_width));
    const int height = std::max(1, static_cast<int>(box_height));
    skin_texture out;
    // The key is the top-left pixel, or black for an empty source, forced opaque.
    const std::uint32_t key = w > 0 && h > 0 ? source.bitmap.pixel(0, 0) : black;
    out.bitmap = turned(source.bitmap, radians, width, height, key | black);
    // Alpha corners get 0, so they are fully transparent.
    if (source.alpha) out.alpha = turned(source.alpha, radians, width, height, 0);
    out.use_whole_bitmap();
    return out;
}

skin_texture flip_texture(const skin_texture& source, bool horizontal, bool vertical) {
    const int w = source.bitmap.width(), h = source.bitmap.height();
    return remapped(source, w, h, [=](int x, int y) {
        return std::pair{horizontal ? w - 1 - x : x, vertical ? h - 1 - y : y};
    });
}

}  // namespace qor::ui
