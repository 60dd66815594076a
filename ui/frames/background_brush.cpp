/*
 * Keeps one optional pattern brush made from a BMP tile. load_background_brush frees any earlier
 * brush, reads and decodes the file, converts the pixels to a wsl::bitmap and stores the new brush
 * in a single global handle. background_brush hands that handle out, and free_background_brush
 * deletes it and resets it to 0.
 */
#include "ui/frames/background_brush.h"

#include <cerrno>
#include <cstring>

#include "platform/sys/bmp_reader.h"
#include "platform/wsl/dc.h"
#include "ui/skin/file_bytes.h"

namespace qor::ui {
namespace {

// A background pattern is a small tile; anything bigger is not one.
constexpr std::size_t max_pattern_bytes = 4u << 20;

// 0 means no brush, and the handle is used on the GUI thread.
wsl::hbrush g_brush = 0;  // GUI thread

// Red is taken from bits 16 to 23, green from bits 8 to 15 and blue from bits 0 to 7; alpha is
// dropped. For example, 0x80FF8000 becomes rgb(255, 128, 0).
wsl::bitmap bitmap_of(const sys::bmp_image& image) {
    wsl::bitmap result(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t argb = image.at(x, y);
            // The pattern is opaque: its colours are used as RGB.
            result.set_pixel(x, y, wsl::rgb(static_cast<std::uint8_t>(argb >> 16),
                                            static_cast<std::uint8_t>(argb >> 8),
                                            static_cast<std::uint8_t>(argb)));
        }
    }
    return result;
}

}  // namespace

bool load_background_brush(const std::string& folder, std::string& error) {
    // Because the brush is freed first, a failed load leaves no brush, not the old one.
    free_background_brush();
    const std::string path = folder + background_brush_file;
    // max_pattern_bytes is passed as the read's size limit.
    const file_read read = read_file_bytes(path, max_pattern_bytes);
    // A missing file counts as success and leaves no brush.
    if (read.error_number == ENOENT) return true;
    if (!read.ok()) {
        error = path + ": " + std::strerror(read.error_number);
        return false;
    }
    const sys::bmp_decode_result decoded = sys::decode_bmp(read.bytes);
    if (!decoded.ok()) {
        error = path + ": " + decoded.error;
        return false;
    }
    g_brush = wsl::create_pattern_brush(bitmap_of(decoded.image));
    return true;
}

wsl::hbrush background_brush() { return g_brush; }

void free_background_brush() {
    if (g_brush != 0) wsl::delete_brush(g_brush);
    g_brush = 0;
}

}  // namespace qor::ui
