// Fuzzes the skin file reader and the drawing of what it read. The input is
// the skin text, then, after each "@@bmp@@", a bitmap file named "0.bmp",
// "1.bmp", ... Any input is read without crashing, first with the load flag
// and then without; every alias is drawn in a few states (with control ids
// resolved to a fixed rectangle) and every texture drawn at a baseline.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/log.h"
#include "fuzz/fuzz_check.h"
#include "ui/skin/memory_texture_files.h"
#include "ui/skin/skin_data.h"

namespace {

void draw_everything(const qor::ui::skin_data& skin) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 48);
    cairo_t* cr = cairo_create(surface);
    const qor::ui::control_rect_lookup controls = [](int id) -> std::optional<qor::ui::skin_rect> {
        if (id % 2 == 0) return std::nullopt;
        return qor::ui::skin_rect{5, 6, 30, 20};
    };
    for (const std::string& alias : skin.alias_names()) {
        for (const int state : {0, 1, 4}) skin.draw_alias(cr, alias, {0, 0, 64, 48}, controls, state);
        (void)skin.alias_is_transparent(alias);
    }
    for (const std::string& texture : skin.texture_names()) {
        qor_fuzz::check(skin.draw_texture_at(cr, texture, 3, 40));
        qor_fuzz::check(skin.get_texture(texture).has_value());
    }
    qor_fuzz::check(cairo_status(cr) == CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mirn::set_log_echo(false);
    constexpr std::string_view marker = "@@bmp@@";
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t end = input.find(marker);
    const std::string_view text = input.substr(0, end);
    qor::ui::memory_texture_files files;
    for (int n = 0; n < 8 && end != std::string_view::npos; ++n) {
        const std::size_t start = end + marker.size();
        end = input.find(marker, start);
        const std::string_view file = input.substr(start, end == std::string_view::npos ? end : end - start);
        files.add(std::to_string(n) + ".bmp", {file.begin(), file.end()});
    }
    qor::ui::skin_data skin;
    skin.read_skin_text(text, "fuzz", "", true, files);
    draw_everything(skin);
    skin.read_skin_text(text, "fuzz", "", false, files);
    draw_everything(skin);
    return 0;
}
