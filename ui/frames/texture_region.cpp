/*
 * Builds a window shape from one texture cell. The cell is copied into a bitmap of its own, the
 * pixels that match the key colour are left out of a region, and region_from_texture hands that
 * region to the window.
 */
#include "ui/frames/texture_region.h"

#include "platform/wsl/geometry.h"
#include "ui/frames/frame_shape.h"
#include "ui/skin/skin_data.h"

namespace qor::ui {

std::optional<wsl::region> texture_cell_region(const skin_texture& texture, int cell) {
    if (!texture.bitmap || texture.cell_width <= 0 || texture.cell_height <= 0) return std::nullopt;
    wsl::bitmap picture(texture.cell_width, texture.cell_height);
    if (picture.empty()) return std::nullopt;
    cairo_t* cr = cairo_create(picture.surface());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Offsetting the source by minus cell times the step puts that cell at the origin; with step_x
    // 23, cell 2 starts at texture column 46. SOURCE copies the pixels, alpha included, instead of
    // blending them.
    cairo_set_source_surface(cr, texture.bitmap.get(), -cell * texture.step_x,
                             -cell * texture.step_y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(picture.surface());
    const std::uint32_t top_left = texture.bitmap.pixel(0, 0);
    const wsl::colour key = wsl::rgb(static_cast<std::uint8_t>(top_left >> 16),
                                     static_cast<std::uint8_t>(top_left >> 8),
                                     static_cast<std::uint8_t>(top_left));
    wsl::region shape(picture.bounds());
    region_from_picture(shape, picture, nullptr, key);
    return shape;
}

bool region_from_texture(wsl::hwnd window, int number, int cell) {
    const std::optional<skin_texture> texture = program_skin().get_texture(number);
    if (!texture) return false;
    std::optional<wsl::region> shape = texture_cell_region(*texture, cell);
    if (!shape) return false;
    return wsl::set_window_rgn(window, std::move(*shape), false);
}

}  // namespace qor::ui
