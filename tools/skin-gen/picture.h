#pragma once
// A picture drawn with cairo for the default skin, turned into the pixels
// of a BMP file.

#include <cairo.h>

#include <cstdint>

#include "platform/sys/bmp_image.h"

namespace skin_gen {

class picture {
public:
    picture(int width, int height);
    ~picture();
    picture(const picture&) = delete;
    picture& operator=(const picture&) = delete;

    cairo_t* cr() const { return cr_; }
    // The pixels with straight alpha; `alpha` false makes an opaque picture
    // (for a 24-bit file).
    sys::bmp_image image(bool alpha) const;

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

void set_colour(cairo_t* cr, std::uint32_t rgb, double alpha = 1);
// A colour with each channel moved towards white (positive) or black.
std::uint32_t shade(std::uint32_t rgb, double amount);
void rounded_rectangle(cairo_t* cr, double x, double y, double width, double height, double radius);
void fill_rectangle(cairo_t* cr, std::uint32_t rgb, double x, double y, double width, double height);

}  // namespace skin_gen
