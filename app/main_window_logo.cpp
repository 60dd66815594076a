/*
 * Loads a BMP logo from a file path or file URL, turns its pixels into a bitmap, scales it to the
 * logo box and places it centred in the logo area through the main window's logo control.
 * load_logo drives the path: it stops at web schemes, resolves the file with file_of, reads a
 * bounded number of bytes, decodes them, converts with picture_of, scales with scaled_to_box and
 * then sets and moves the control.
 */
#include "app/main_window_logo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/main_window_controls.h"
#include "core/exception.h"
#include "core/paths.h"
#include "platform/sys/bmp_reader.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/window.h"
#include "ui/skin/file_bytes.h"
#include "ui/widgets/static_control.h"

namespace qor {
namespace {

// Both rects are dialog units and become pixels through dialog_units_to_pixels at each use.
constexpr wsl::rect logo_box_units{0, 0, 53, 49};
constexpr wsl::rect logo_area_units{103, 1, 103 + 67, 1 + 57};
// 16 << 20 is 16,777,216 bytes, the most read_file_bytes is asked to read.
constexpr std::size_t max_logo_bytes = 16u << 20;

// Only a regular file counts; a folder or a failed stat gives false.
bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The scheme of a URL in lower case, empty without one.
std::string scheme_of(const std::string& value) {
    const std::size_t colon = value.find("://");
    if (colon == std::string::npos) return "";
    std::string scheme = value.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

std::string file_of(const std::string& value, const std::string& program_folder) {
    std::string name = value;
    if (scheme_of(value) == "file") name = value.substr(value.find("://") + 3);
    std::string path;
    try {
        path = mirn::expand_filename(name);
    } catch (const mirn::exception&) {
        return "";
    }
    // When the expanded path is no regular file and the name is relative, the name is tried under
    // the program folder by plain concatenation, so that folder needs its trailing separator;
    // otherwise the expanded path is returned even if missing, and the read fails later.
    if (!exists(path) && !name.empty() && name[0] != '/' && exists(program_folder + name))
        return program_folder + name;
    return path;
}

wsl::bitmap picture_of(const sys::bmp_image& image) {
    wsl::bitmap out(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Each pixel is taken as 0xAARRGGBB: red from bits 16-23, green 8-15, blue 0-7, and
            // the top byte as alpha only when the image has alpha, else 255.
            const std::uint32_t argb = image.at(x, y);
            out.set_pixel(x, y,
                          wsl::rgb(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                                   static_cast<std::uint8_t>(argb)),
                          image.has_alpha ? static_cast<std::uint8_t>(argb >> 24) : 255);
        }
    }
    return out;
}

// Scaled by min(box width / width, box height / height).
wsl::bitmap scaled_to_box(const wsl::bitmap& picture) {
    const wsl::rect box = wsl::dialog_units_to_pixels(logo_box_units);
    // The smaller ratio keeps the aspect and fits both sides; e.g. a 200 x 100 picture in a 100 x
    // 98 box gives min(0.5, 0.98) = 0.5, so 100 x 50, and a small picture gets a factor above 1.
    const double factor = std::min(static_cast<double>(box.width()) / picture.width(),
                                   static_cast<double>(box.height()) / picture.height());
    // Rounding could give 0 for a very thin picture, so each side keeps at least 1 pixel.
    const int width = std::max(1, static_cast<int>(std::lround(picture.width() * factor)));
    const int height = std::max(1, static_cast<int>(std::lround(picture.height() * factor)));
    wsl::bitmap out(width, height);
    wsl::dc context(out);
    context.stretch_blit(out.bounds(), picture, picture.bounds());
    return out;
}

}  // namespace

bool is_web_logo(const std::string& value) {
    const std::string scheme = scheme_of(value);
    return !scheme.empty() && scheme != "file";
}

bool load_logo(wsl::hwnd window, const std::string& value, const std::string& program_folder,
               const logo_log& log) {
    log("loading logo " + value);
    const std::string scheme = scheme_of(value);
    if (!scheme.empty() && scheme != "file") {
        log("the logo " + value + " is a web address: it is downloaded first");
        return false;
    }
    const std::string path = file_of(value, program_folder);
    if (path.empty()) {
        log("failed to find file");
        return false;
    }
    const ui::file_read read = ui::read_file_bytes(path, max_logo_bytes);
    const sys::bmp_decode_result decoded =
        read.ok() ? sys::decode_bmp(read.bytes) : sys::bmp_decode_result{{}, "cannot be read"};
    // An image without width or height is refused as well, which keeps the scale factor's
    // divisions away from zero.
    if (!decoded.ok() || decoded.image.width <= 0 || decoded.image.height <= 0) {
        log("failed to load logo");
        log(path + ": " + decoded.error);
        return false;
    }
    const wsl::bitmap logo = scaled_to_box(picture_of(decoded.image));
    const wsl::hwnd control = wsl::get_dlg_item(window, main_control::logo);
    const wsl::rect area = wsl::dialog_units_to_pixels(logo_area_units);
    // Integer division centres the logo, so an odd leftover pixel goes to the right and below.
    const int left = area.left + (area.width() - logo.width()) / 2;
    const int top = area.top + (area.height() - logo.height()) / 2;
    const int width = logo.width(), height = logo.height();
    // The control is moved and sized only after its image was set; a failed set leaves it where it
    // was.
    if (!ui::set_static_image(control, logo.clone())) {
        log("failed to load logo");
        log("the main window has no logo control");
        return false;
    }
    wsl::move_window(control, left, top, width, height, true);
    return true;
}

}  // namespace qor
