/*
 * Computes popup geometry and keyboard navigation from a menu. layout_menu stacks rows from the
 * top, menu_item_at hit-tests those rows, next_selectable walks items with wrap-around, and
 * place_popup keeps a popup on the screen.
 */
#include "ui/menus/menu_layout.h"

#include <algorithm>

namespace qor::ui {

menu_layout layout_menu(const menu& m, const text_measure& measure) {
    menu_layout layout;
    int text_width = 0;
    int y = menu_frame;
    for (const menu_item& item : m.items()) {
        int height = menu_separator_height;
        if (!item.separator) {
            const wsl::size text = measure(item.text);
            text_width = std::max(text_width, text.cx);
            // A text 14 high gives max(20, 14 + 12) = 26; a separator row stays 7 high and its
            // text is not measured.
            height = std::max(menu_min_row_height, text.cy + 2 * menu_text_padding);
        }
        layout.rows.push_back({menu_frame, y, 0, y + height});
        y += height;
    }
    // Rows get their right edge only once the widest text is known: a widest text of 50 gives
    // max(120, 22 + 50 + 20 + 6) = 120.
    const int width = std::max(menu_min_width, menu_check_gutter + text_width + menu_arrow_gutter +
                                                   2 * menu_frame);
    for (wsl::rect& row : layout.rows) row.right = width - menu_frame;
    layout.size = {width, y + menu_frame};
    return layout;
}

int menu_item_at(const menu_layout& layout, wsl::point p) {
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        if (layout.rows[i].contains(p)) return static_cast<int>(i);
    }
    return -1;
}

int next_selectable(const menu& m, int from, int step) {
    const int count = static_cast<int>(m.items().size());
    if (count == 0) return -1;
    int index = from;
    if (index < 0) index = step > 0 ? -1 : count;
    for (int tried = 0; tried < count; ++tried) {
        // The double modulo keeps the index in range going up: from 0 with step -1 in 5 items, (-1
        // % 5 + 5) % 5 = 4.
        index = ((index + step) % count + count) % count;
        if (m.items()[static_cast<std::size_t>(index)].selectable()) return index;
    }
    return -1;
}

wsl::point place_popup(wsl::point at, wsl::size size, const wsl::rect& screen) {
    wsl::point p = at;
    if (p.x + size.cx > screen.right) p.x = std::max(screen.left, screen.right - size.cx);
    if (p.y + size.cy > screen.bottom) p.y = std::max(screen.top, screen.bottom - size.cy);
    return p;
}

}  // namespace qor::ui
