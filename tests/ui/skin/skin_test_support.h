#pragma once
// Helpers of the skin tests: pictures and bitmap files made on the spot, a
// skin read from text, a drawing surface with its pixels, colour classes and
// the log lines written while a test runs.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/sys/bmp_image.h"
#include "platform/sys/bmp_writer.h"
#include "tests/core/log_capture.h"
#include "tests/core/util_test_support.h"
#include "ui/skin/skin_data.h"

namespace skin_test {

// A picture whose pixel (x, y) is colour(x, y) (0xAARRGGBB, straight alpha).
template <class Colour>
sys::bmp_image picture(int width, int height, bool alpha, Colour colour) {
    sys::bmp_image image;
    image.width = width;
    image.height = height;
    image.has_alpha = alpha;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.pixels.push_back(colour(x, y));
    }
    return image;
}

inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_bmp(const std::string& path, const sys::bmp_image& image) {
    write_file(path, sys::encode_bmp(image));
}

// Lines of the log written while it lives.
using log_lines = qor_test::log_capture;

// An ARGB32 surface filled with one colour, and a context drawing into it.
class canvas {
public:
    canvas(int width, int height, std::uint32_t fill)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          cr_(cairo_create(surface_)) {
        cairo_set_source_rgba(cr_, (fill >> 16 & 0xFF) / 255.0, (fill >> 8 & 0xFF) / 255.0,
                              (fill & 0xFF) / 255.0, (fill >> 24) / 255.0);
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    }
    ~canvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    canvas(const canvas&) = delete;
    canvas& operator=(const canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    // 0xAARRGGBB, premultiplied as cairo keeps it.
    std::uint32_t at(int x, int y) const {
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Whether two colours are alike: each channel within `tolerance`.
inline bool alike(std::uint32_t a, std::uint32_t b, int tolerance = 8) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int x = static_cast<int>(a >> shift & 0xFF), y = static_cast<int>(b >> shift & 0xFF);
        if (std::abs(x - y) > tolerance) return false;
    }
    return true;
}


}  // namespace skin_test
