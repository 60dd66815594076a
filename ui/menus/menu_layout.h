#pragma once
// Where the items of a popup menu lie: one row per item, separators thin,
// a gutter on the left for the check mark and on the right for the arrow
// of a sub-menu, all inside a frame. Coordinates are the popup's client
// coordinates (the frame included).

#include <functional>
#include <string_view>
#include <vector>

#include "platform/wsl/rect.h"
#include "ui/menus/menu.h"

namespace qor::ui {

inline constexpr int menu_frame = 3;           // border and padding on each side
inline constexpr int menu_check_gutter = 22;   // left of the text
inline constexpr int menu_arrow_gutter = 20;   // right of the text
inline constexpr int menu_separator_height = 7;
inline constexpr int menu_text_padding = 6;    // above and below the text of a row
inline constexpr int menu_min_row_height = 20;
inline constexpr int menu_min_width = 120;

// The size of a single line of text in the menu's font.
using text_measure = std::function<wsl::size(std::string_view)>;

struct menu_layout {
    std::vector<wsl::rect> rows;  // one per item
    wsl::size size;               // the whole popup
};

menu_layout layout_menu(const menu& m, const text_measure& measure);

// The index of the item whose row holds `p`, -1 for none (the frame, or
// outside).
int menu_item_at(const menu_layout& layout, wsl::point p);

// The next selectable item from `from` in direction `step` (+1 down, -1
// up), wrapping around; `from` -1 starts before the first (or after the
// last going up). -1 when no item is selectable.
int next_selectable(const menu& m, int from, int step);

// Where a popup of `size` opens for the point `at` on a screen of `screen`:
// its top-left at `at`, moved left or up to stay on the screen.
wsl::point place_popup(wsl::point at, wsl::size size, const wsl::rect& screen);

}  // namespace qor::ui
