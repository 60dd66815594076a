/*
 * Wraps one reference to a cairo ARGB32 image surface and releases it when the bitmap is destroyed
 * or overwritten; an empty bitmap has no surface and zero size. Each pixel is a native-endian
 * 32-bit word with alpha in the top byte and colour premultiplied by alpha. set_pixel
 * premultiplies and colour_at divides back. Both work on the buffer directly, flushing cairo
 * before and marking it dirty after a write, so direct access and cairo drawing see each other's
 * changes.
 */
#include "platform/wsl/bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace wsl {

// A non-positive size, or a surface cairo cannot make, leaves the bitmap empty. Cairo returns an
// error surface rather than null, and that surface still has to be destroyed.
bitmap::bitmap(int width, int height) {
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(made);
        return;
    }
    surface_ = made;
    width_ = width;
    height_ = height;
}

// Takes over the caller's reference in every case: a surface of the wrong kind is destroyed here,
// so the caller must not use it after the call.
bitmap bitmap::adopt(cairo_surface_t* surface) {
    bitmap result;
    if (surface == nullptr) return result;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        cairo_surface_destroy(surface);
        return result;
    }
    result.surface_ = surface;
    result.width_ = cairo_image_surface_get_width(surface);
    result.height_ = cairo_image_surface_get_height(surface);
    return result;
}

bitmap bitmap::from_png(const std::string& path, std::string& error) {
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    const cairo_status_t status = cairo_surface_status(read);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot read the PNG file " + path + ": " + cairo_status_to_string(status);
        cairo_surface_destroy(read);
        return {};
    }
    if (cairo_image_surface_get_format(read) == CAIRO_FORMAT_ARGB32) return adopt(read);
    // RGB24 and the other formats are drawn onto an ARGB32 bitmap.
    bitmap converted(cairo_image_surface_get_width(read), cairo_image_surface_get_height(read));
    // A new image surface starts as all zeros, so painting onto it copies the pixels, and RGB24
    // pixels become opaque.
    if (!converted.empty()) {
        cairo_t* cr = cairo_create(converted.surface_);
        cairo_set_source_surface(cr, read, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(read);
    return converted;
}

bitmap::bitmap(bitmap&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)) {}

bitmap& bitmap::operator=(bitmap&& other) noexcept {
    // The self-check stops a bitmap moved into itself from destroying its own surface.
    if (this != &other) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

bitmap::~bitmap() {
    if (surface_) cairo_surface_destroy(surface_);
}

bitmap bitmap::clone() const {
    bitmap copy(width_, height_);
    // An empty source gives an empty copy, because bitmap(0, 0) creates no surface.
    if (copy.empty()) return copy;
    // Flushing puts pending cairo drawing into the buffer before it is copied, and marking the
    // copy dirty makes cairo reread it.
    cairo_surface_flush(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::memcpy(cairo_image_surface_get_data(copy.surface_), cairo_image_surface_get_data(surface_),
                static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_));
    cairo_surface_mark_dirty(copy.surface_);
    return copy;
}

void bitmap::fill(colour c) {
    if (empty()) return;
    cairo_t* cr = cairo_create(surface_);
    // SOURCE replaces every pixel, alpha included, instead of blending over the old contents.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, red_of(c) / 255.0, green_of(c) / 255.0, blue_of(c) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

std::uint32_t bitmap::raw_at(int x, int y) const {
    // Outside the bitmap the result is 0, the same as a transparent black pixel.
    if (empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
    std::uint32_t word;
    std::memcpy(&word, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof word);
    return word;
}

std::uint8_t bitmap::alpha_at(int x, int y) const {
    return static_cast<std::uint8_t>(raw_at(x, y) >> 24);
}

colour bitmap::colour_at(int x, int y) const {
    const std::uint32_t word = raw_at(x, y);
    const unsigned alpha = word >> 24;
    if (alpha == 0) return 0;
    const auto unpremultiply = [alpha](unsigned value) {
        // The division rounds to nearest: a stored 128 at alpha 128 gives (128*255+64)/128 = 255.
        // A stored value above alpha is capped at 255.
        return static_cast<std::uint8_t>(std::min(255u, (value * 255 + alpha / 2) / alpha));
    };
    return rgb(unpremultiply((word >> 16) & 0xFF), unpremultiply((word >> 8) & 0xFF),
               unpremultiply(word & 0xFF));
}

void bitmap::set_pixel(int x, int y, colour c, std::uint8_t alpha) {
    if (empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Flushing first finishes pending cairo drawing before the buffer is changed.
    cairo_surface_flush(surface_);
    // Rounds to nearest: red 255 at alpha 128 is stored as (255*128+127)/255 = 128, which
    // colour_at reads back as 255.
    const auto premultiply = [alpha](unsigned value) { return (value * alpha + 127) / 255; };
    const std::uint32_t word = (static_cast<std::uint32_t>(alpha) << 24) |
                               (premultiply(red_of(c)) << 16) | (premultiply(green_of(c)) << 8) |
                               premultiply(blue_of(c));
    unsigned char* row = cairo_image_surface_get_data(surface_) +
                         static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
    std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &word, sizeof word);
    cairo_surface_mark_dirty(surface_);
}

bool bitmap::save_png(const std::string& path, std::string& error) const {
    if (empty()) {
        error = "cannot write " + path + ": the bitmap is empty";
        return false;
    }
    const cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace wsl
