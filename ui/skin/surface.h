#pragma once
// Shared ownership of a cairo image surface: copying the handle adds a
// reference, so texture records can be copied cheaply. Surfaces held here are
// never changed after they are made, which lets any thread draw from them.

#include <cairo.h>

#include <cstdint>
#include <utility>

#include "platform/sys/bmp_image.h"

namespace qor::ui {

class surface_ref {
public:
    surface_ref() = default;
    // Takes over the reference of a newly created surface.
    explicit surface_ref(cairo_surface_t* owned) : surface_(owned) {}
    surface_ref(const surface_ref& other) : surface_(other.surface_) {
        if (surface_) cairo_surface_reference(surface_);
    }
    surface_ref(surface_ref&& other) noexcept : surface_(other.surface_) { other.surface_ = nullptr; }
    surface_ref& operator=(surface_ref other) noexcept {
        std::swap(surface_, other.surface_);
        return *this;
    }
    ~surface_ref() {
        if (surface_) cairo_surface_destroy(surface_);
    }

    cairo_surface_t* get() const { return surface_; }
    explicit operator bool() const { return surface_ != nullptr; }
    int width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
    int height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

    // The pixel as 0xAARRGGBB as stored (premultiplied for ARGB32; the alpha
    // byte of an RGB24 surface reads as 0xFF).
    std::uint32_t pixel(int x, int y) const;

private:
    cairo_surface_t* surface_ = nullptr;
};

// A new image surface of the given format, cleared to transparent black.
// Throws std::bad_alloc when cairo cannot make it.
surface_ref make_surface(cairo_format_t format, int width, int height);

// The picture as an opaque RGB24 surface (its alpha ignored).
surface_ref opaque_surface(const sys::bmp_image& image);

// The picture as an ARGB32 surface with premultiplied alpha.
surface_ref alpha_surface(const sys::bmp_image& image);

// Calls `visit(x, y, pixel&)` for every pixel of an image surface, row by
// row, and marks the surface dirty afterwards.
template <class Visit>
void for_each_pixel(const surface_ref& surface, Visit visit) {
    cairo_surface_t* s = surface.get();
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < surface.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < surface.width(); ++x) visit(x, y, row[x]);
    }
    cairo_surface_mark_dirty(s);
}

}  // namespace qor::ui
