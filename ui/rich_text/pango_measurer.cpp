/*
 * Measures rich text for layout. Text and font heights come from pango layouts on a one-pixel
 * cairo surface. Heights are cached per font in a list searched linearly. Image sizes are the cell
 * sizes of the skin's textures.
 */
#include "ui/rich_text/pango_measurer.h"

#include "platform/wsl/text_layout.h"

namespace qor::ui {

pango_measurer::pango_measurer(const skin_data& skin)
    : skin_(skin), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)),
      cr_(cairo_create(surface_)) {}

pango_measurer::~pango_measurer() {
    // The context is destroyed before the surface it draws on.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

int pango_measurer::text_width(const wsl::font_spec& font, std::string_view utf8) {
    PangoLayout* layout = wsl::detail::make_layout(cr_, font, utf8);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    // Each call makes and frees its own layout. Nothing is cached here.
    g_object_unref(layout);
    return logical.width;
}

font_height pango_measurer::height_of(const wsl::font_spec& font) {
    // A linear search; the cache grows by one entry per distinct font.
    for (const auto& [known, height] : heights_) {
        if (known == font) return height;
    }
    PangoLayout* layout = wsl::detail::make_layout(cr_, font, "");
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    // The baseline is in pango units and is converted to pixels.
    const int ascent = pango_layout_get_baseline(layout) / PANGO_SCALE;
    g_object_unref(layout);
    // The descent is the rest of the logical height. For a logical height of 17 and an ascent of
    // 13, the descent is 4.
    const font_height height{ascent, logical.height - ascent};
    heights_.emplace_back(font, height);
    return height;
}

std::optional<wsl::size> pango_measurer::image_size(std::string_view texture) {
    const std::optional<skin_texture> found = skin_.get_texture(texture);
    // A texture unknown to the skin has no size.
    if (!found) return std::nullopt;
    return wsl::size{found->cell_width, found->cell_height};
}

}  // namespace qor::ui
