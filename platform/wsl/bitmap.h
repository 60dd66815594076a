#pragma once
// An off-screen bitmap: a cairo ARGB32 image surface (premultiplied alpha,
// native-endian 0xAARRGGBB words) that the bitmap owns. Window surfaces, the
// skin's pictures and textures, and masks are bitmaps.

#include <cairo.h>

#include <cstdint>
#include <string>

#include "platform/wsl/rect.h"

namespace wsl {

// A colour as the Parts write it: 0x00BBGGRR.
using colour = std::uint32_t;
constexpr colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<colour>(r) | (static_cast<colour>(g) << 8) | (static_cast<colour>(b) << 16);
}
constexpr std::uint8_t red_of(colour c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t green_of(colour c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t blue_of(colour c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

class bitmap {
public:
    // An empty bitmap (no surface).
    bitmap() = default;
    // Fully transparent pixels; a size of 0 or less in either direction, or
    // one cairo cannot make, gives an empty bitmap.
    bitmap(int width, int height);
    // Takes over a surface reference (an ARGB32 image surface).
    static bitmap adopt(cairo_surface_t* surface);
    // A PNG file; empty with `error` set when it cannot be read.
    static bitmap from_png(const std::string& path, std::string& error);

    bitmap(const bitmap&) = delete;
    bitmap& operator=(const bitmap&) = delete;
    bitmap(bitmap&& other) noexcept;
    bitmap& operator=(bitmap&& other) noexcept;
    ~bitmap();

    bool empty() const { return surface_ == nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    rect bounds() const { return {0, 0, width_, height_}; }
    cairo_surface_t* surface() const { return surface_; }

    // An independent copy of the pixels.
    bitmap clone() const;
    // Every pixel set to the opaque colour.
    void fill(colour c);

    // The pixel's colour without premultiplication (0x00BBGGRR) and its alpha;
    // outside the bitmap 0. Reads flush pending drawing first.
    colour colour_at(int x, int y) const;
    std::uint8_t alpha_at(int x, int y) const;
    // Writes one pixel, premultiplying `c` by `alpha`.
    void set_pixel(int x, int y, colour c, std::uint8_t alpha = 255);

    // False with `error` set when the file cannot be written.
    bool save_png(const std::string& path, std::string& error) const;

private:
    std::uint32_t raw_at(int x, int y) const;

    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace wsl
