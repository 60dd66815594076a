#pragma once
// Writes a picture as a BMP file with the plain 40-byte header, rows
// bottom-up: 24 bits per pixel when the picture is opaque, else 32 bits with
// the straight alpha in each pixel's fourth byte (the form the reader keeps
// as the alpha channel).

#include <cstdint>
#include <vector>

#include "platform/sys/bmp_image.h"

namespace sys {

std::vector<std::uint8_t> encode_bmp(const bmp_image& image);

}  // namespace sys
