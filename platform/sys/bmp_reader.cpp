/*
 * Decodes a BMP file held in memory into a bmp_image, or else into an error text. read_layout
 * checks the headers through field_reader, whose every read is bounds-checked, and fills a
 * bmp_layout. row_decoder then turns each stored row into pixels, using the palette or the channel
 * masks that the layout holds. Any failed check throws bad_bmp through refuse, and only decode_bmp
 * catches it, swapping the half-built result for an empty one that carries the message. Rows are
 * placed from the top whatever the file's order, and only 32-bit pictures keep an alpha channel.
 */
#include "platform/sys/bmp_reader.h"

#include <bit>
#include <cstddef>
#include <optional>
#include <string_view>

namespace sys {
namespace {

constexpr std::size_t file_header_bytes = 14;
constexpr std::size_t core_header_bytes = 12;
constexpr std::size_t info_header_bytes = 40;

enum compression : std::uint32_t {
    bi_rgb = 0,
    bi_rle8 = 1,
    bi_rle4 = 2,
    bi_bitfields = 3,
    bi_jpeg = 4,
    bi_png = 5,
    bi_alphabitfields = 6,
};

// Thrown inside the decoder with the text of the result's error.
struct bad_bmp {
    std::string what;
};

// Every check below ends decoding by throwing rather than returning a failure value, so the
// helpers between here and decode_bmp need no error paths of their own.
[[noreturn]] void refuse(std::string what) { throw bad_bmp{std::move(what)}; }

// Little-endian fields at absolute offsets; a field past the end is refused.
class field_reader {
public:
    explicit field_reader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t size() const { return data_.size(); }
    std::uint8_t u8(std::size_t offset) const {
        need(offset, 1);
        return data_[offset];
    }
    std::uint16_t u16(std::size_t offset) const {
        need(offset, 2);
        return static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
    }
    std::uint32_t u32(std::size_t offset) const {
        need(offset, 4);
        return static_cast<std::uint32_t>(data_[offset]) |
               static_cast<std::uint32_t>(data_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(data_[offset + 2]) << 16 |
               static_cast<std::uint32_t>(data_[offset + 3]) << 24;
    }
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }

private:
    // Comparing the offset with the size first keeps size minus offset from wrapping; for example,
    // offset 20 in 18 bytes is refused before any subtraction.
    void need(std::size_t offset, std::size_t bytes) const {
        if (offset > data_.size() || data_.size() - offset < bytes) {
            refuse("the file ends inside its headers (" + std::to_string(data_.size()) +
                   " bytes)");
        }
    }
    std::span<const std::uint8_t> data_;
};

// One colour channel of a 16- or 32-bit pixel, scaled to 8 bits.
class channel {
public:
    channel() = default;
    // The mask must be one contiguous run of bits: shifted down it has the form 2^k-1, so adding
    // one clears every set bit. For 0x03E0 the shift is 5, the bits are 0x1F and the width is 5;
    // 0x0500 shifts to 0x5, and 5 & 6 is non-zero, so it is refused. A zero mask leaves the
    // channel empty, and it reads as 0.
    explicit channel(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) return;
        shift_ = std::countr_zero(mask);
        const std::uint32_t bits = mask >> shift_;
        if ((bits & (bits + 1)) != 0) refuse("a colour mask has gaps in its bits");
        width_ = std::popcount(bits);
    }
    std::uint32_t mask() const { return mask_; }
    // With eight or more bits only the top eight are kept; with fewer, the value is rescaled with
    // rounding so that the largest value maps to 255. With width 5, value 31 gives (7905+15)/31 =
    // 255 and value 16 gives 4095/31 = 132.
    std::uint8_t of(std::uint32_t pixel) const {
        if (width_ == 0) return 0;
        const std::uint32_t value = (pixel & mask_) >> shift_;
        if (width_ >= 8) return static_cast<std::uint8_t>(value >> (width_ - 8));
        const std::uint32_t top = (1u << width_) - 1;
        return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
    }

private:
    std::uint32_t mask_ = 0;
    int shift_ = 0;
    int width_ = 0;
};

struct pixel_masks {
    channel red, green, blue, alpha;
};

// Everything the header says about the pixels, checked.
struct bmp_layout {
    int width = 0;
    int height = 0;
    // Set from a negative height in the header; the rows are then stored starting from the top.
    bool top_down = false;
    int bits = 0;
    std::size_t headers_end = 0;  // file header, info header and masks
    std::size_t palette_offset = 0;
    // Three bytes per entry with the 12-byte core header, four with every other header.
    std::size_t palette_entry_bytes = 4;
    // Stays zero unless bits is 8 or fewer.
    std::size_t palette_size = 0;
    pixel_masks masks;
    std::size_t pixel_offset = 0;
    // The stored length of one row, padded to a multiple of four bytes.
    std::size_t row_bytes = 0;
};

// Gives the error text for any compression other than BI_RGB or the two bitfield kinds, which
// read_layout refuses.
std::string compression_refusal(std::uint32_t value) {
    switch (value) {
        case bi_rle8:
        case bi_rle4:
            return "run-length compressed BMP files (RLE8, RLE4) are not supported";
        case bi_jpeg:
        case bi_png:
            return "BMP files holding JPEG or PNG data are not supported";
        default:
            return "unknown compression " + std::to_string(value);
    }
}

// These are the header lengths accepted besides the 12-byte core header; read_layout reads all of
// them at the 40-byte info header's field offsets.
bool known_info_header(std::size_t bytes) {
    return bytes == info_header_bytes || bytes == 52 || bytes == 56 || bytes == 108 ||
           bytes == 124;
}

// Takes 64 bits so that a negated INT32_MIN height still fits; zero, negative values and anything
// above bmp_max_side are refused.
void check_side(std::int64_t value, std::string_view name) {
    if (value <= 0) refuse(std::string(name) + " " + std::to_string(value) + " is not positive");
    if (value > bmp_max_side) {
        refuse(std::string(name) + " " + std::to_string(value) + " is larger than " +
               std::to_string(bmp_max_side));
    }
}

// Refuses any two masks that share a bit; an empty mask adds nothing to seen, so absent channels
// never clash.
void check_masks(const pixel_masks& m) {
    const std::uint32_t all[] = {m.red.mask(), m.green.mask(), m.blue.mask(), m.alpha.mask()};
    std::uint32_t seen = 0;
    for (const std::uint32_t mask : all) {
        if (seen & mask) refuse("the colour masks overlap");
        seen |= mask;
    }
}

// The masks of a 16- or 32-bit file: from the header or the defaults.
pixel_masks read_masks(const field_reader& in, const bmp_layout& layout, std::size_t header_bytes,
                       std::uint32_t compression, std::size_t& headers_end) {
    pixel_masks masks;
    const bool bitfields = compression == bi_bitfields || compression == bi_alphabitfields;
    if (bitfields) {
        // Masks follow a 40-byte header, and are part of the longer ones.
        const std::size_t at = file_header_bytes + info_header_bytes;
        // A header of 56 bytes or more always carries the alpha mask; the 52-byte header carries
        // it only with BI_ALPHABITFIELDS.
        const bool alpha_given = compression == bi_alphabitfields || header_bytes >= 56;
        masks.red = channel(in.u32(at));
        masks.green = channel(in.u32(at + 4));
        masks.blue = channel(in.u32(at + 8));
        if (alpha_given) masks.alpha = channel(in.u32(at + 12));
        // Only with the 40-byte header do the masks follow the header, so only then do they move
        // headers_end, and with it the palette and the lowest allowed pixel offset. Longer headers
        // hold the masks inside themselves.
        if (header_bytes == info_header_bytes) headers_end += alpha_given ? 16 : 12;
    } else if (layout.bits == 16) {
        // Without bitfields, 16-bit pixels are 5-5-5 and the top bit is unused.
        masks.red = channel(0x7C00);
        masks.green = channel(0x03E0);
        masks.blue = channel(0x001F);
    } else {
        masks.red = channel(0x00FF0000);
        masks.green = channel(0x0000FF00);
        masks.blue = channel(0x000000FF);
    }
    // A 32-bit file keeps its fourth byte as alpha unless a mask names it.
    if (layout.bits == 32 && masks.alpha.mask() == 0) {
        // The alpha mask is whatever part of the top byte the colour masks leave free. If they
        // take only part of it, the rest is not a full byte and the file gets no alpha mask. With
        // the default masks this yields 0xFF000000.
        masks.alpha = channel(0xFF000000u & ~(masks.red.mask() | masks.green.mask() |
                                               masks.blue.mask()));
        if (masks.alpha.mask() != 0 && masks.alpha.mask() != 0xFF000000u) masks.alpha = channel();
    }
    check_masks(masks);
    return masks;
}

// Reads and checks the header fields in an order where each check relies on the ones before. The
// 18-byte minimum makes the header-length read possible, the header length bounds the fields read
// next, the bit depth chooses between masks and palette, and the end of the headers bounds the
// pixel offset. Nothing is allocated here.
bmp_layout read_layout(const field_reader& in) {
    if (in.size() < file_header_bytes + 4) refuse("the file is too short for a BMP header");
    if (in.u8(0) != 'B' || in.u8(1) != 'M') refuse("not a BMP file (no \"BM\" signature)");
    bmp_layout layout;
    layout.pixel_offset = in.u32(10);
    const std::size_t header_bytes = in.u32(file_header_bytes);
    if (header_bytes != core_header_bytes && !known_info_header(header_bytes)) {
        refuse("unsupported bitmap header of " + std::to_string(header_bytes) + " bytes");
    }
    // The size is at least 18 here, so this subtraction cannot wrap.
    if (in.size() - file_header_bytes < header_bytes) {
        refuse("the file ends inside its " + std::to_string(header_bytes) + "-byte header");
    }
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned planes = 0;
    std::uint32_t compression = bi_rgb;
    std::uint32_t colours_used = 0;
    if (header_bytes == core_header_bytes) {
        // The core header stores width and height as unsigned 16-bit values, so its rows are
        // always bottom-up.
        width = in.u16(18);
        height = in.u16(20);
        planes = in.u16(22);
        layout.bits = in.u16(24);
        layout.palette_entry_bytes = 3;
    } else {
        // Here both are signed, and a negative height marks a top-down file.
        width = in.i32(18);
        height = in.i32(22);
        planes = in.u16(26);
        layout.bits = in.u16(28);
        compression = in.u32(30);
        colours_used = in.u32(46);
    }
    if (planes != 1) refuse("the header names " + std::to_string(planes) + " planes, not 1");
    check_side(width, "width");
    layout.top_down = height < 0;
    check_side(height < 0 ? -height : height, "height");
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height < 0 ? -height : height);

    const int bits = layout.bits;
    const bool core = header_bytes == core_header_bytes;
    // The core header allows only 1, 4, 8 and 24 bits; the other headers add 16 and 32.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && (core || (bits != 16 && bits != 32))) {
        refuse(std::to_string(bits) + " bits per pixel are not supported");
    }
    const bool bitfields = compression == bi_bitfields || compression == bi_alphabitfields;
    if (compression != bi_rgb && !bitfields) refuse(compression_refusal(compression));
    if (bitfields && bits != 16 && bits != 32) {
        refuse("colour masks with " + std::to_string(bits) + " bits per pixel");
    }
    layout.headers_end = file_header_bytes + header_bytes;
    if (bits == 16 || bits == 32) {
        layout.masks = read_masks(in, layout, header_bytes, compression, layout.headers_end);
    }
    if (bits <= 8) {
        const std::size_t most = std::size_t{1} << bits;
        // A colour count of zero means the full 2^bits palette; for example, 8 bits gives 256
        // entries of 4 bytes, 1024 bytes starting at headers_end.
        layout.palette_size = colours_used == 0 ? most : colours_used;
        if (layout.palette_size > most) {
            refuse("a palette of " + std::to_string(colours_used) + " colours for " +
                   std::to_string(bits) + "-bit pixels");
        }
        layout.palette_offset = layout.headers_end;
        const std::size_t palette_bytes = layout.palette_size * layout.palette_entry_bytes;
        if (in.size() < layout.palette_offset || in.size() - layout.palette_offset < palette_bytes) {
            refuse("the palette of " + std::to_string(layout.palette_size) +
                   " colours runs past the end of the file");
        }
    }
    // Only the headers and the masks bound the pixel offset from below.
    if (layout.pixel_offset < layout.headers_end) {
        refuse("the pixel data offset " + std::to_string(layout.pixel_offset) +
               " lies inside the headers");
    }
    // At most 16384 * 32 bits per row and 16384 rows: no overflow in 64 bits.
    const std::uint64_t row_bytes = (static_cast<std::uint64_t>(layout.width) * bits + 31) / 32 * 4;
    const std::uint64_t pixel_bytes = row_bytes * static_cast<std::uint64_t>(layout.height);
    // Checking the offset first keeps the subtraction from wrapping, so the whole block of pixels
    // is known to lie in the data before any pixel is read.
    if (layout.pixel_offset > in.size() || in.size() - layout.pixel_offset < pixel_bytes) {
        refuse("the pixel data (" + std::to_string(pixel_bytes) + " bytes at offset " +
               std::to_string(layout.pixel_offset) + ") runs past the end of the file (" +
               std::to_string(in.size()) + " bytes)");
    }
    // Every row is padded to whole 32-bit words. For example, 3 pixels at 24 bits are 72 bits,
    // which round up to 3 words, or 12 bytes; 20 pixels at 1 bit take 4 bytes.
    layout.row_bytes = static_cast<std::size_t>(row_bytes);
    return layout;
}

constexpr std::uint32_t opaque = 0xFF000000u;

std::uint32_t argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | b;
}

// Entries are stored blue, green, red, followed by an unused fourth byte except with the core
// header; palette colours are always opaque.
std::vector<std::uint32_t> read_palette(const field_reader& in, const bmp_layout& layout) {
    std::vector<std::uint32_t> palette(layout.palette_size);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = layout.palette_offset + i * layout.palette_entry_bytes;
        palette[i] = argb(0xFF, in.u8(at + 2), in.u8(at + 1), in.u8(at));
    }
    return palette;
}

// Decodes one stored row into `out` (width pixels).
class row_decoder {
public:
    // Keeps references to the reader and the layout, which must outlive the decoder; decode_bmp
    // keeps all three in one scope. The palette is read once here and is empty when bits exceed 8.
    row_decoder(const field_reader& in, const bmp_layout& layout)
        : in_(in), layout_(layout), palette_(read_palette(in, layout)) {}

    // row_start is the byte offset of the stored row, while row is only its place in the picture
    // and is used in error texts. 24-bit pixels are blue, green, red bytes, and 16- or 32-bit
    // pixels go through the masks.
    void decode(std::size_t row_start, int row, std::uint32_t* out) const {
        const int bits = layout_.bits;
        for (int x = 0; x < layout_.width; ++x) {
            if (bits <= 8) {
                out[x] = indexed(row_start, x, row);
            } else if (bits == 24) {
                const std::size_t at = row_start + static_cast<std::size_t>(x) * 3;
                out[x] = argb(0xFF, in_.u8(at + 2), in_.u8(at + 1), in_.u8(at));
            } else {
                out[x] = masked(bits == 16 ? in_.u16(row_start + static_cast<std::size_t>(x) * 2)
                                           : in_.u32(row_start + static_cast<std::size_t>(x) * 4));
            }
        }
    }

private:
    // Pixels are packed from the high bits of each byte. At 4 bits, x = 2 is bit 8, the high
    // nibble of the row's second byte (shift 8-4-0 = 4), and x = 3 is its low nibble. An index
    // past a shortened palette is refused rather than read.
    std::uint32_t indexed(std::size_t row_start, int x, int row) const {
        const int bits = layout_.bits;
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        const std::uint8_t byte = in_.u8(row_start + bit / 8);
        const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        if (index >= palette_.size()) {
            refuse("the pixel at (" + std::to_string(x) + ", " + std::to_string(row) +
                   ") uses colour " + std::to_string(index) + " of a palette of " +
                   std::to_string(palette_.size()));
        }
        return palette_[index];
    }
    std::uint32_t masked(std::uint32_t pixel) const {
        const pixel_masks& m = layout_.masks;
        // A pixel with no alpha mask gets full alpha.
        const std::uint8_t alpha = m.alpha.mask() != 0 ? m.alpha.of(pixel) : 0xFF;
        return argb(alpha, m.red.of(pixel), m.green.of(pixel), m.blue.of(pixel));
    }

    const field_reader& in_;
    const bmp_layout& layout_;
    std::vector<std::uint32_t> palette_;
};

}  // namespace

bmp_decode_result decode_bmp(std::span<const std::uint8_t> data) {
    bmp_decode_result result;
    try {
        const field_reader in(data);
        const bmp_layout layout = read_layout(in);
        const row_decoder rows(in, layout);
        bmp_image& image = result.image;
        image.width = layout.width;
        image.height = layout.height;
        image.bits_per_pixel = layout.bits;
        image.has_alpha = layout.bits == 32;
        // Allocated only after read_layout has bounded both sides and checked that the data holds
        // every row.
        image.pixels.resize(static_cast<std::size_t>(layout.width) *
                            static_cast<std::size_t>(layout.height));
        for (int stored = 0; stored < layout.height; ++stored) {
            // Bottom-up files store the last row first: with height 4, stored row 0 lands at row
            // 3.
            const int row = layout.top_down ? stored : layout.height - 1 - stored;
            rows.decode(layout.pixel_offset + static_cast<std::size_t>(stored) * layout.row_bytes,
                        row, &image.pixels[static_cast<std::size_t>(row) * layout.width]);
        }
        // Pictures other than 32-bit get full alpha here, whatever their masks gave.
        if (!image.has_alpha) {
            for (std::uint32_t& pixel : image.pixels) pixel |= opaque;
        }
    } catch (const bad_bmp& bad) {
        // Replaces any partly filled image, so a failure returns only the error text.
        result = bmp_decode_result{};
        result.error = bad.what;
    }
    return result;
}

}  // namespace sys
