#pragma once
// Builds the bytes of BMP files for the tests, including broken ones: every
// header field can be set, rows are given as stored (padding included).

#include <cstdint>
#include <vector>

namespace skin_test {

struct bmp_bytes {
    std::uint32_t header_size = 40;  // 12, 40, 52, 56, 108, 124
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative: rows stored from the top
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    std::vector<std::uint32_t> masks;    // after a 40-byte header, or in a longer one
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::vector<std::vector<std::uint8_t>> rows;  // in stored order
    std::int64_t pixel_offset = -1;               // -1: right after the palette
    char signature[2] = {'B', 'M'};

    std::vector<std::uint8_t> build() const {
        std::vector<std::uint8_t> out;
        const auto u8 = [&](std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); };
        const auto u16 = [&](std::uint32_t v) { u8(v); u8(v >> 8); };
        const auto u32 = [&](std::uint32_t v) { u16(v); u16(v >> 16); };
        const bool core = header_size == 12;
        const bool masks_outside = header_size == 40;
        const std::size_t palette_bytes = palette.size() * (core ? 3 : 4);
        const std::size_t offset = 14 + header_size + (masks_outside ? masks.size() * 4 : 0) +
                                   palette_bytes;
        u8(static_cast<std::uint8_t>(signature[0]));
        u8(static_cast<std::uint8_t>(signature[1]));
        u32(0);  // file size: not read
        u32(0);
        u32(pixel_offset >= 0 ? static_cast<std::uint32_t>(pixel_offset)
                              : static_cast<std::uint32_t>(offset));
        u32(header_size);
        if (core) {
            u16(static_cast<std::uint32_t>(width));
            u16(static_cast<std::uint32_t>(height));
            u16(planes);
            u16(bits);
        } else {
            u32(static_cast<std::uint32_t>(width));
            u32(static_cast<std::uint32_t>(height));
            u16(planes);
            u16(bits);
            u32(compression);
            u32(0);           // image size
            u32(3780);        // pixels per metre
            u32(3780);
            u32(colours_used);
            u32(0);
            std::size_t written = 40;
            for (std::size_t i = 0; i < masks.size(); ++i) {
                if (!masks_outside && written + 4 > header_size) break;
                u32(masks[i]);
                written += 4;
            }
            while (!masks_outside && written < header_size) {
                u8(0);
                ++written;
            }
        }
        for (const std::uint32_t colour : palette) {
            u8(colour);
            u8(colour >> 8);
            u8(colour >> 16);
            if (!core) u8(0);
        }
        for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
        return out;
    }
};

}  // namespace skin_test
