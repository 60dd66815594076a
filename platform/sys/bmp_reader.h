#pragma once
// Our own reader of BMP files: the 14-byte file header followed by a
// BITMAPCOREHEADER (12 bytes), BITMAPINFOHEADER (40), its V2/V3 extensions
// (52, 56) or a V4/V5 header (108, 124). Supported: 1-, 4- and 8-bit
// palettes, 16 bits (5-5-5, or any masks with BI_BITFIELDS such as 5-6-5),
// 24 bits, and 32 bits whose fourth byte (or the V4/V5 alpha mask) is kept
// as the alpha channel; bottom-up and top-down rows, rows padded to four
// bytes. Run-length compressed files are refused.
//
// Every size and offset is checked against the length of the data before
// anything is allocated, and the width and height are bounded, so a broken
// or hostile file gives an error that says what is wrong, never a crash or
// a huge allocation.

#include <cstdint>
#include <span>
#include <string>

#include "platform/sys/bmp_image.h"

namespace sys {

// A larger width or height is refused.
inline constexpr int bmp_max_side = 16384;

struct bmp_decode_result {
    bmp_image image;
    std::string error;  // empty on success, else what is wrong with the data
    bool ok() const { return error.empty(); }
};

bmp_decode_result decode_bmp(std::span<const std::uint8_t> data);

}  // namespace sys
