#pragma once
// The title buttons of a captioned skinned window: 23-pixel squares at the
// right end of the title band, drawn from the title-button texture "20"
// (cells 0 normal, 1 hot, 2 hot and pressed; glyph cells 3 to 7).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace qor::ui {

inline constexpr int title_button_side = 23;
inline constexpr const char* title_button_texture = "20";

enum title_glyph : int {
    glyph_minimize = 3,
    glyph_restore = 4,
    glyph_close = 5,
    glyph_maximize = 6,
    glyph_iconize = 7,
};

struct title_button {
    int position = 0;  // 0 rightmost
    int glyph = -1;    // cell of the glyph; negative: not drawn
    std::uint32_t required_style = 0;  // all must be set (0: none)
    std::uint32_t excluded_style = 0;  // not all may be set (0: none)
    std::uint32_t message = 0;         // 0: not clickable
    wsl::wparam parameter = 0;
    wsl::wparam right_parameter = 0;   // used on a right click when not 0
    std::string tip_key;

    // All required bits set and not all excluded bits set.
    bool exists_for(std::uint32_t style) const;
    bool clickable() const { return message != 0; }
};

// The buttons a window with this style gets: none without the whole
// WS_CAPTION; else close, restore, maximize, minimize (position 1) and
// minimize (position 2), each existing only for the styles it fits.
std::vector<title_button> default_title_buttons(std::uint32_t style);

// The frame measures a button square depends on.
struct title_geometry {
    int window_width = 0;
    int border = 0;
    int caption = 0;
    bool tool_window = false;
};

// The button's square in window coordinates.
wsl::rect title_button_square(const title_button& button, const title_geometry& frame);

// The index of the first clickable, existing button whose square holds the
// point (window coordinates); -1 when none.
int title_button_at(const std::vector<title_button>& buttons, std::uint32_t style,
                    const title_geometry& frame, wsl::point window_point);

}  // namespace qor::ui
