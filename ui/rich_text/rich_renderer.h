#pragma once
// Measuring and drawing rich text on a device context, through its world
// transform and clip. The context's font and text colour are the state that
// "<cl>" returns to; they are as before when drawing ends. A renderer keeps
// the measurements of the documents it drew last, so drawing a text again
// after a line was appended measures only the new runs. One renderer
// belongs to one thread (the one that paints).

#include <string>
#include <string_view>
#include <vector>

#include "platform/wsl/dc.h"
#include "ui/rich_text/pango_measurer.h"
#include "ui/rich_text/rich_document.h"
#include "ui/rich_text/rich_layout.h"

namespace qor::ui {

// Horizontal alignment; `rich_single_line` draws the first line only,
// followed by "..." when text remained.
inline constexpr int rich_align_left = 0;
inline constexpr int rich_align_centre = 1;
inline constexpr int rich_align_right = 2;
inline constexpr int rich_single_line = -2;
// Vertical alignment.
inline constexpr int rich_valign_top = 0;
inline constexpr int rich_valign_centre = 1;
inline constexpr int rich_valign_bottom = 2;

struct rich_link_area {
    wsl::rect area;  // context coordinates
    std::string url;
};

class rich_text_renderer {
public:
    explicit rich_text_renderer(const skin_data& skin = program_skin());

    // The width of the widest line and the height of the text laid out
    // `width` wide in the context's font.
    wsl::size measure(wsl::dc& context, const rich_document& text, int width);
    wsl::size measure(const wsl::font_spec& font, const rich_document& text, int width);
    // Draws the lines whose tops lie within `area`; returns the widest
    // line's width and the total height. The links drawn are added to
    // `links`, the block's rectangle goes to `bounds`.
    wsl::size draw(wsl::dc& context, const rich_document& text, const wsl::rect& area, int alignment,
                   int vertical_alignment, std::vector<rich_link_area>* links = nullptr,
                   wsl::rect* bounds = nullptr);

    rich_measurer& measurer() { return measurer_; }

private:
    void draw_line(wsl::dc& context, const rich_document& text, const rich_line& line, wsl::point at,
                   std::vector<rich_link_area>* links);

    const skin_data& skin_;
    pango_measurer measurer_;
    rich_layout_cache cache_;
    wsl::font_spec base_;
    wsl::colour base_colour_ = 0;
};

// The same with this thread's renderer.
wsl::size measure_rich_text(wsl::dc& context, std::string_view text, int width);
wsl::size draw_rich_text(wsl::dc& context, std::string_view text, const wsl::rect& area, int alignment,
                         int vertical_alignment, std::vector<rich_link_area>* links = nullptr,
                         wsl::rect* bounds = nullptr);

// Plain text on one line in the context's font; when it is wider than
// `area` it is cut (by whole characters) so that "..." still fits after it.
void draw_ellipsis_line(wsl::dc& context, std::string_view text, const wsl::rect& area);

}  // namespace qor::ui
