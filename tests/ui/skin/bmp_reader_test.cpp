/*
 * Checks decode_bmp against files assembled by bmp_bytes. A parameterised table of good files
 * covers 1, 4, 8, 16, 24 and 32 bits with 12, 40, 108 and 124-byte headers and both row orders;
 * each must decode to a 3 by 2 image whose ARGB pixels, top row first, match the case. A second
 * table of malformed files must each fail with a given fragment of error text and leave no pixels.
 * A last test round-trips images through encode_bmp. Cases hold builders rather than bytes, so
 * each run constructs its own file.
 */
#include "platform/sys/bmp_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "bmp_bytes.h"
#include "platform/sys/bmp_writer.h"

namespace {

using skin_test::bmp_bytes;
using bytes = std::vector<std::uint8_t>;

// Formats without alpha come back with this full alpha byte in every pixel, so expected colours
// are written as opaque | rgb.
constexpr std::uint32_t opaque = 0xFF000000u;

struct good_case {
    const char* name;
    std::function<bmp_bytes()> file;
    bool alpha;
    std::vector<std::uint32_t> expected;  // 3 x 2 pixels, top row first
};

// Every good case is 3 pixels wide; a negative height asks for rows stored from the top, yet the
// decoder must still report height 2. Callers add the rows, padding included.
bmp_bytes sized(std::uint16_t bits, std::int32_t height = 2) {
    bmp_bytes f;
    f.width = 3;
    f.height = height;
    f.bits = bits;
    return f;
}

// Lets gtest print a case by its name; the builder function has nothing readable to print.
void PrintTo(const good_case& c, std::ostream* out) { *out << c.name; }

const std::vector<good_case>& good_cases() {
    static const std::vector<good_case> cases = {
        {"one_bit_palette_padded",
         [] {
             bmp_bytes f = sized(1);
             f.palette = {0x112233, 0xAABBCC};
             // One bit per pixel, most significant bit first: 0xA0 is 1010, so the bottom row
             // reads palette 1, 0, 1, the last line of expected, and 0x60 gives 0, 1, 1 on top.
             // Each row is padded to 4 bytes.
             f.rows = {{0xA0, 0, 0, 0}, {0x60, 0, 0, 0}};  // bottom row first
             return f;
         },
         false,
         {opaque | 0x112233, opaque | 0xAABBCC, opaque | 0xAABBCC,  //
          opaque | 0xAABBCC, opaque | 0x112233, opaque | 0xAABBCC}},
        {"four_bit_palette_with_colours_used",
         [] {
             bmp_bytes f = sized(4);
             f.colours_used = 3;
             f.palette = {0x010203, 0x040506, 0x070809};
             // High nibble first: 0x21 0x00 is 2, 1, 0 for the bottom row and 0x01 0x20 is 0, 1, 2
             // on top; colours_used = 3 limits the palette to the three entries given.
             f.rows = {{0x21, 0x00, 0, 0}, {0x01, 0x20, 0, 0}};
             return f;
         },
         false,
         {opaque | 0x010203, opaque | 0x040506, opaque | 0x070809,  //
          opaque | 0x070809, opaque | 0x040506, opaque | 0x010203}},
        {"eight_bit_top_down",
         [] {
             bmp_bytes f = sized(8, -2);
             f.colours_used = 3;
             f.palette = {0xFF0000, 0x00FF00, 0x0000FF};
             // Rows stored from the top, so the first stored row 2, 0, 1 is the first expected
             // row: blue, red, green.
             f.rows = {{2, 0, 1, 0}, {1, 2, 0, 0}};  // top row first
             return f;
         },
         false,
         {opaque | 0x0000FF, opaque | 0xFF0000, opaque | 0x00FF00,  //
          opaque | 0x00FF00, opaque | 0x0000FF, opaque | 0xFF0000}},
        {"eight_bit_core_header_three_byte_palette",
         [] {
             bmp_bytes f = sized(8);
             f.header_size = 12;
             // A 12-byte core header has no colours-used field and 3-byte palette entries, so all
             // 256 entries are written though only 7 and 9 are used.
             f.palette.assign(256, 0);
             f.palette[7] = 0x123456;
             f.palette[9] = 0xFEDCBA;
             f.rows = {{7, 7, 9, 0}, {9, 9, 7, 0}};
             return f;
         },
         false,
         {opaque | 0xFEDCBA, opaque | 0xFEDCBA, opaque | 0x123456,  //
          opaque | 0x123456, opaque | 0x123456, opaque | 0xFEDCBA}},
        {"sixteen_bit_555",
         [] {
             bmp_bytes f = sized(16);
             // The default 16-bit layout is 5 bits each of red, green and blue in a little-endian
             // word: 0x7FFF is white, and 0x4210 has 16 in every channel, which must widen to
             // 0x84, not the 0x80 a bare shift would give.
             f.rows = {{0x00, 0x00, 0xFF, 0x7F, 0x10, 0x42, 0, 0},
                       {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}};
             return f;
         },
         false,
         {opaque | 0xFF0000, opaque | 0x00FF00, opaque | 0x0000FF,  //
          opaque | 0x000000, opaque | 0xFFFFFF, opaque | 0x848484}},
        {"sixteen_bit_565_bitfields",
         [] {
             bmp_bytes f = sized(16);
             f.compression = 3;
             f.masks = {0xF800, 0x07E0, 0x001F};
             // With 5-6-5 masks after the 40-byte header, 0x0410 holds green 32 of 63, widened to
             // 0x82, and blue 16 of 31, widened to 0x84.
             f.rows = {{0xFF, 0xFF, 0x00, 0x00, 0x1F, 0x00, 0, 0},
                       {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x04, 0, 0}};
             return f;
         },
         false,
         {opaque | 0xFF0000, opaque | 0x00FF00, opaque | 0x008284,  //
          opaque | 0xFFFFFF, opaque | 0x000000, opaque | 0x0000FF}},
        {"twenty_four_bit_row_padding",
         [] {
             bmp_bytes f = sized(24);
             // Stored bytes are blue, green, red, so 1, 2, 3 reads 0x030201; 9 bytes per row are
             // padded to 12.
             f.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0},
                       {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0}};
             return f;
         },
         false,
         {opaque | 0x102030, opaque | 0x405060, opaque | 0x708090,  //
          opaque | 0x030201, opaque | 0x060504, opaque | 0x090807}},
        {"twenty_four_bit_v4_header_top_down",
         [] {
             // The previous case's pixels with the rows swapped and a 108-byte header, so the
             // expected image is the same.
             bmp_bytes f = sized(24, -2);
             f.header_size = 108;
             f.rows = {{0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0},
                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}};
             return f;
         },
         false,
         {opaque | 0x102030, opaque | 0x405060, opaque | 0x708090,  //
          opaque | 0x030201, opaque | 0x060504, opaque | 0x090807}},
        {"thirty_two_bit_plain_header_keeps_fourth_byte_as_alpha",
         [] {
             bmp_bytes f = sized(32);
             // At 32 bits with a plain 40-byte header the fourth byte is kept as alpha and
             // has_alpha is set, even for the fully clear pixel 0, 0, 0, 0.
             f.rows = {{1, 2, 3, 0x00, 4, 5, 6, 0xFF, 7, 8, 9, 0x40},
                       {0x30, 0x20, 0x10, 0x80, 0x60, 0x50, 0x40, 0x01, 0, 0, 0, 0}};
             return f;
         },
         true,
         {0x80102030, 0x01405060, 0x00000000,  //
          0x00030201, 0xFF060504, 0x40090807}},
        {"thirty_two_bit_v5_bitfields_alpha_mask",
         [] {
             bmp_bytes f = sized(32);
             f.header_size = 124;
             f.compression = 3;
             // Stored bytes: alpha, blue, green, red.
             f.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
             f.rows = {{0x10, 0xB1, 0xC1, 0xD1, 0x20, 0xB2, 0xC2, 0xD2, 0x30, 0xB3, 0xC3, 0xD3},
                       {0xFF, 0x03, 0x02, 0x01, 0x00, 0x06, 0x05, 0x04, 0x7F, 0x09, 0x08, 0x07}};
             return f;
         },
         true,
         {0xFF010203, 0x00040506, 0x7F070809,  //
          0x10D1C1B1, 0x20D2C2B2, 0x30D3C3B3}},
    };
    return cases;
}

class BmpReaderDecodes : public ::testing::TestWithParam<good_case> {};

// Size, depth and alpha flag are checked first, then every pixel with its index, so one wrong
// pixel does not hide the others.
TEST_P(BmpReaderDecodes, EveryPixelAsStored) {
    const good_case& c = GetParam();
    const bmp_bytes file = c.file();
    const sys::bmp_decode_result result = sys::decode_bmp(file.build());
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.image.width, 3);
    EXPECT_EQ(result.image.height, 2);
    EXPECT_EQ(result.image.bits_per_pixel, file.bits);
    EXPECT_EQ(result.image.has_alpha, c.alpha);
    ASSERT_EQ(result.image.pixels.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(result.image.pixels[i], c.expected[i]) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpReaderDecodes, ::testing::ValuesIn(good_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// error is a fragment searched for in the decoder's message, not the whole text.
struct bad_case {
    const char* name;
    std::function<bytes()> file;
    const char* error;  // a part of the error text
};

// A valid 24-bit 3 by 2 file: 14 + 40 header bytes put the pixels at offset 54, and two 12-byte
// rows make 78 bytes in all.
bytes valid_24() {
    bmp_bytes f = sized(24);
    f.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}};
    return f.build();
}

// Starts from the same file as valid_24 and applies one change before building, so each bad case
// differs from a good file in one place.
template <class Change>
std::function<bytes()> changed(Change change) {
    return [change] {
        bmp_bytes f = sized(24);
        f.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}};
        change(f);
        return f.build();
    };
}

void PrintTo(const bad_case& c, std::ostream* out) { *out << c.name; }

const std::vector<bad_case>& bad_cases() {
    static const std::vector<bad_case> cases = {
        {"empty", [] { return bytes{}; }, "too short for a BMP header"},
        {"signature", changed([](bmp_bytes& f) { f.signature[1] = 'X'; }), "no \"BM\" signature"},
        {"header_size_64", changed([](bmp_bytes& f) { f.header_size = 64; }),
         "unsupported bitmap header of 64 bytes"},
        {"header_cut",
         [] {
             // Cut to 30 bytes: the 14-byte file header is whole but the 40-byte info header is
             // not.
             bytes b = valid_24();
             b.resize(30);
             return b;
         },
         "ends inside its 40-byte header"},
        {"planes", changed([](bmp_bytes& f) { f.planes = 2; }), "2 planes, not 1"},
        {"width_zero", changed([](bmp_bytes& f) { f.width = 0; }), "width 0 is not positive"},
        {"width_negative", changed([](bmp_bytes& f) { f.width = -3; }), "width -3 is not positive"},
        {"width_too_large", changed([](bmp_bytes& f) { f.width = 16385; }),
         "width 16385 is larger than 16384"},
        {"height_zero", changed([](bmp_bytes& f) { f.height = 0; }), "height 0 is not positive"},
        {"height_top_down_too_large", changed([](bmp_bytes& f) { f.height = -16385; }),
         "height 16385 is larger than 16384"},
        {"height_int_min", changed([](bmp_bytes& f) { f.height = INT_MIN; }),
         "height 2147483648 is larger"},
        {"bits_2", changed([](bmp_bytes& f) { f.bits = 2; }), "2 bits per pixel are not supported"},
        {"core_header_32_bits",
         changed([](bmp_bytes& f) {
             // Core headers are refused at 32 bits, though the good cases accept that depth with
             // longer headers.
             f.header_size = 12;
             f.bits = 32;
         }),
         "32 bits per pixel are not supported"},
        {"rle8",
         changed([](bmp_bytes& f) {
             f.bits = 8;
             f.compression = 1;
         }),
         "run-length compressed"},
        {"png_inside", changed([](bmp_bytes& f) { f.compression = 5; }), "JPEG or PNG"},
        {"compression_9", changed([](bmp_bytes& f) { f.compression = 9; }), "unknown compression 9"},
        {"bitfields_on_24_bits", changed([](bmp_bytes& f) { f.compression = 3; }),
         "colour masks with 24 bits"},
        {"mask_with_gaps",
         changed([](bmp_bytes& f) {
             // The red mask's bits do not form one contiguous run.
             f.bits = 16;
             f.compression = 3;
             f.masks = {0xF0F0, 0x0F00, 0x000F};
         }),
         "gaps"},
        {"masks_overlap",
         changed([](bmp_bytes& f) {
             // Red 0xF800 and green 0x0FE0 share bit 0x0800.
             f.bits = 16;
             f.compression = 3;
             f.masks = {0xF800, 0x0FE0, 0x001F};
         }),
         "overlap"},
        {"masks_cut_off",
         [] {
             // With a 40-byte header the masks would follow it, but the file stops at 54 bytes,
             // before any mask.
             bmp_bytes f = sized(16);
             f.compression = 3;
             bytes b = f.build();  // no masks, no rows: the file ends after the header
             return b;
         },
         "ends inside its headers"},
        {"palette_larger_than_depth",
         changed([](bmp_bytes& f) {
             // 300 entries exceed the 256 an 8-bit index can reach.
             f.bits = 8;
             f.colours_used = 300;
         }),
         "palette of 300 colours for 8-bit pixels"},
        {"palette_cut_off",
         changed([](bmp_bytes& f) {
             // With colours_used 0 an 8-bit file implies 256 entries, 1024 bytes, but without
             // palette or rows the file ends after its 54 header bytes.
             f.bits = 8;
             f.rows.clear();
         }),
         "palette of 256 colours runs past the end"},
        {"pixel_offset_inside_headers", changed([](bmp_bytes& f) { f.pixel_offset = 20; }),
         "pixel data offset 20 lies inside the headers"},
        {"pixel_offset_far_away", changed([](bmp_bytes& f) { f.pixel_offset = 0xFFFFFFF0; }),
         "runs past the end of the file"},
        {"pixels_one_byte_short",
         [] {
             // valid_24 is 78 bytes; one byte less leaves the 24 pixel bytes at offset 54 one
             // short, as the expected text states.
             bytes b = valid_24();
             b.pop_back();
             return b;
         },
         "the pixel data (24 bytes at offset 54) runs past the end of the file (77 bytes)"},
        {"huge_picture_with_few_bytes",
         changed([](bmp_bytes& f) {
             // Within the 16384 limits, but 16384 × 16384 × 4 bytes is 1 GiB of pixel data against
             // a file of a few dozen bytes.
             f.width = 16384;
             f.height = 16384;
             f.bits = 32;
         }),
         "runs past the end of the file"},
        {"colour_index_beyond_palette",
         changed([](bmp_bytes& f) {
             // Rows are stored bottom first, so the second stored row is the top one, y = 0, and
             // its index 3 at x = 2 lies past the two-entry palette; the error gives (x, y)
             // counted from the top.
             f.bits = 8;
             f.colours_used = 2;
             f.palette = {0x000000, 0xFFFFFF};
             f.rows = {{0, 1, 0, 0}, {1, 0, 3, 0}};
         }),
         "the pixel at (2, 0) uses colour 3 of a palette of 2"},
    };
    return cases;
}

class BmpReaderRefuses : public ::testing::TestWithParam<bad_case> {};

TEST_P(BmpReaderRefuses, WithTheReason) {
    const bad_case& c = GetParam();
    const sys::bmp_decode_result result = sys::decode_bmp(c.file());
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_TRUE(result.image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Malformed, BmpReaderRefuses, ::testing::ValuesIn(bad_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Width 5 gives 15-byte rows at 24 bits, padded to 16. Without alpha every pixel is opaque and the
// writer must choose 24 bits; with alpha it must choose 32 and keep the alphas 0, 17, up to 238.
TEST(BmpWriter, WritesWhatTheReaderReadsBack) {
    for (const bool alpha : {false, true}) {
        sys::bmp_image image;
        image.width = 5;  // rows of 15 bytes need padding at 24 bits
        image.height = 3;
        image.has_alpha = alpha;
        for (std::uint32_t i = 0; i < 15; ++i) {
            // i * 0x0A0B0C keeps each channel inside its byte up to i = 14, since 14 × 0x0C is
            // 0xA8, so no channel carries into the next.
            image.pixels.push_back((alpha ? i * 17 : 0xFF) << 24 | i * 0x0A0B0C);
        }
        const sys::bmp_decode_result back = sys::decode_bmp(sys::encode_bmp(image));
        ASSERT_TRUE(back.ok()) << back.error;
        EXPECT_EQ(back.image.bits_per_pixel, alpha ? 32 : 24);
        EXPECT_EQ(back.image.has_alpha, alpha);
        EXPECT_EQ(back.image.pixels, image.pixels);
    }
}

}  // namespace
