/*
 * Encodes a bmp_image as a BMP file in a single vector. byte_sink appends each field
 * little-endian, and encode_bmp writes the 14-byte file header and the 40-byte info header. It
 * then writes the rows from the bottom one up, each padded to four bytes.
 */
#include "platform/sys/bmp_writer.h"

#include <cstddef>

namespace sys {
namespace {

class byte_sink {
public:
    explicit byte_sink(std::vector<std::uint8_t>& out) : out_(out) {}
    // Keeps only the low byte, so u16 and u32 emit the low byte first and shift for the next.
    void u8(std::uint32_t value) { out_.push_back(static_cast<std::uint8_t>(value)); }
    void u16(std::uint32_t value) {
        u8(value);
        u8(value >> 8);
    }
    void u32(std::uint32_t value) {
        u16(value);
        u16(value >> 16);
    }

private:
    std::vector<std::uint8_t>& out_;
};

}  // namespace

std::vector<std::uint8_t> encode_bmp(const bmp_image& image) {
    constexpr std::uint32_t headers = 14 + 40;
    const std::uint32_t bytes_per_pixel = image.has_alpha ? 4 : 3;
    // Rows round up to four bytes: 3 opaque pixels take 9 bytes, padded to 12.
    const std::uint32_t row_bytes = (static_cast<std::uint32_t>(image.width) * bytes_per_pixel + 3) / 4 * 4;
    const std::uint32_t pixel_bytes = row_bytes * static_cast<std::uint32_t>(image.height);

    std::vector<std::uint8_t> out;
    out.reserve(headers + pixel_bytes);
    byte_sink sink(out);
    sink.u8('B');
    sink.u8('M');
    sink.u32(headers + pixel_bytes);
    sink.u32(0);  // reserved
    sink.u32(headers);
    sink.u32(40);
    sink.u32(static_cast<std::uint32_t>(image.width));
    sink.u32(static_cast<std::uint32_t>(image.height));  // positive: bottom-up
    sink.u16(1);                                         // planes
    sink.u16(bytes_per_pixel * 8);
    sink.u32(0);  // BI_RGB
    sink.u32(pixel_bytes);
    sink.u32(3780);  // 96 dpi in pixels per metre
    sink.u32(3780);
    sink.u32(0);  // colours used
    sink.u32(0);  // important colours
    for (int y = image.height - 1; y >= 0; --y) {
        const std::size_t start = out.size();
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = image.at(x, y);
            // Pixels are 0xAARRGGBB and are written blue, green, red, then alpha when kept:
            // 0x80112233 gives 33 22 11 80.
            sink.u8(pixel);
            sink.u8(pixel >> 8);
            sink.u8(pixel >> 16);
            if (image.has_alpha) sink.u8(pixel >> 24);
        }
        while (out.size() - start < row_bytes) sink.u8(0);
    }
    return out;
}

}  // namespace sys
