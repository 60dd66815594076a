#pragma once
// A decoded bitmap picture in memory, independent of any drawing library.

#include <cstdint>
#include <vector>

namespace sys {

struct bmp_image {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;  // as the file's header says (0 for a picture made in memory)
    // Only 32-bit files carry an alpha channel; other pictures are opaque and
    // their alpha bytes are 0xFF.
    bool has_alpha = false;
    // Rows from the top, each `width` pixels 0xAARRGGBB with straight (not
    // premultiplied) alpha.
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

}  // namespace sys
