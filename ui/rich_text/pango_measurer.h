#pragma once
// Measuring rich text with pango at the screen's resolution, the way the
// device context draws it; image sizes from the skin's textures. Font
// heights are kept per font; the widths of whole runs are kept by the
// layout's rich_layout_cache.

#include <cairo.h>

#include <vector>

#include "ui/rich_text/rich_measurer.h"
#include "ui/skin/skin_data.h"

namespace qor::ui {

class pango_measurer : public rich_measurer {
public:
    explicit pango_measurer(const skin_data& skin = program_skin());
    ~pango_measurer() override;
    pango_measurer(const pango_measurer&) = delete;
    pango_measurer& operator=(const pango_measurer&) = delete;

    int text_width(const wsl::font_spec& font, std::string_view utf8) override;
    font_height height_of(const wsl::font_spec& font) override;
    std::optional<wsl::size> image_size(std::string_view texture) override;

private:
    const skin_data& skin_;
    cairo_surface_t* surface_ = nullptr;  // a one-pixel surface to lay text out on
    cairo_t* cr_ = nullptr;
    std::vector<std::pair<wsl::font_spec, font_height>> heights_;
};

}  // namespace qor::ui
