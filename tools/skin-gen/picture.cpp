/*
 * Wraps a cairo ARGB32 image surface and its drawing context. Callers draw through cr() and then
 * call image to read the result out as bmp_image pixels. The free helpers take colours as 0xRRGGBB
 * and build paths or fills on any context.
 */
#include "tools/skin-gen/picture.h"

#include <algorithm>
#include <numbers>

namespace skin_gen {

// The surface is created first because surface_ is declared before cr_, and the context is made on
// it.
picture::picture(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {}

picture::~picture() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

sys::bmp_image picture::image(bool alpha) const {
    // Flushing makes pending drawing visible in the surface memory before it is read.
    cairo_surface_flush(surface_);
    sys::bmp_image out;
    out.width = cairo_image_surface_get_width(surface_);
    out.height = cairo_image_surface_get_height(surface_);
    out.has_alpha = alpha;
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < out.height; ++y) {
        // Rows are stride bytes apart, which can exceed width times four. Each pixel is a native
        // 32-bit value with alpha in the top byte and premultiplied colour.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < out.width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            // Undoes premultiplication with rounding: c=64, a=128 gives (16320+64)/128 = 128. A
            // zero alpha gives zero colour.
            const auto straight = [a](std::uint32_t c) { return a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a); };
            const std::uint32_t rgb = straight(p >> 16 & 0xFF) << 16 | straight(p >> 8 & 0xFF) << 8 |
                                      straight(p & 0xFF);
            // With alpha false, the unpremultiplied colour is kept and alpha is forced to 255. A
            // half-transparent pixel therefore turns into its full colour, fully opaque.
            out.pixels.push_back(alpha ? a << 24 | rgb : 0xFF000000u | rgb);
        }
    }
    return out;
}

void set_colour(cairo_t* cr, std::uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                          (rgb & 0xFF) / 255.0, alpha);
}

std::uint32_t shade(std::uint32_t rgb, double amount) {
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double c = rgb >> shift & 0xFF;
        // With c=100, amount 0.5 gives 100+155*0.5 = 177.5, which rounds to 178. Amount -0.3 gives
        // 70.
        const double moved = amount >= 0 ? c + (255 - c) * amount : c * (1 + amount);
        out |= static_cast<std::uint32_t>(moved + 0.5) << shift;
    }
    return out;
}

// A new sub-path keeps the shape from joining the current point. The four corner arcs run
// clockwise from the top right.
void rounded_rectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
    constexpr double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -quarter, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, quarter);
    cairo_arc(cr, x + radius, y + height - radius, radius, quarter, 2 * quarter);
    cairo_arc(cr, x + radius, y + radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

void fill_rectangle(cairo_t* cr, std::uint32_t rgb, double x, double y, double width, double height) {
    set_colour(cr, rgb);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

}  // namespace skin_gen
