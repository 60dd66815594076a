/*
 * Creates and reads cairo image surfaces. make_surface makes an empty surface or throws, and
 * opaque_surface and alpha_surface fill a new surface from a decoded bitmap through
 * for_each_pixel. surface_ref::pixel reads one stored pixel back.
 */
#include "ui/skin/surface.h"

#include <new>

namespace qor::ui {
namespace {

std::uint32_t premultiplied(std::uint32_t pixel) {
    const std::uint32_t alpha = pixel >> 24;
    // Each colour channel is multiplied by alpha/255 and rounded to nearest. Example: 0x80FF0000
    // has alpha 128, and red becomes (255*128 + 127)/255 = 128, giving 0x80800000.
    const auto scale = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
    return alpha << 24 | scale(pixel >> 16 & 0xFF) << 16 | scale(pixel >> 8 & 0xFF) << 8 |
           scale(pixel & 0xFF);
}

}  // namespace

std::uint32_t surface_ref::pixel(int x, int y) const {
    // The flush makes pending cairo drawing reach the data before it is read.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const std::uint32_t value =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x];
    // The top byte of an RGB24 pixel is unused storage, so it is forced to 0xFF to read as opaque.
    return cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_RGB24 ? value | 0xFF000000u
                                                                         : value;
}

surface_ref make_surface(cairo_format_t format, int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(format, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        // The failed surface is released before throwing, so nothing is left owned.
        cairo_surface_destroy(s);
        throw std::bad_alloc();
    }
    return surface_ref(s);
}

surface_ref opaque_surface(const sys::bmp_image& image) {
    surface_ref surface = make_surface(CAIRO_FORMAT_RGB24, image.width, image.height);
    for_each_pixel(surface, [&](int x, int y, std::uint32_t& pixel) {
        // The unused top byte is set so pixel() reads the result back as opaque.
        pixel = image.at(x, y) | 0xFF000000u;
    });
    return surface;
}

surface_ref alpha_surface(const sys::bmp_image& image) {
    surface_ref surface = make_surface(CAIRO_FORMAT_ARGB32, image.width, image.height);
    for_each_pixel(surface, [&](int x, int y, std::uint32_t& pixel) {
        pixel = premultiplied(image.at(x, y));
    });
    return surface;
}

}  // namespace qor::ui
