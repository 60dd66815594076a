#pragma once
// A dialog described in memory: the frame and its controls, positions and
// sizes in dialog units (a quarter of the font's average character width
// across, an eighth of its height down).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wsl/rect.h"

namespace qor::ui {

struct dialog_item {
    std::string class_name;
    std::string text;
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    std::intptr_t id = 0;
    wsl::rect bounds;  // dialog units, the dialog's client coordinates
};

struct dialog_template {
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    wsl::rect bounds;  // dialog units; left and top are relative to the screen
    std::string title;
    std::string font_name;
    int font_points = 0;
    std::vector<dialog_item> items;
};

// The dialog base units of a template's font: pixels per four horizontal and
// eight vertical dialog units.
struct dialog_units {
    int base_x = 0;
    int base_y = 0;
    int to_pixels_x(int units) const { return units * base_x / 4; }
    int to_pixels_y(int units) const { return units * base_y / 8; }
    wsl::rect to_pixels(const wsl::rect& r) const {
        return {to_pixels_x(r.left), to_pixels_y(r.top), to_pixels_x(r.right), to_pixels_y(r.bottom)};
    }
};
// The units of `font_name` at `points`; the dialog font when either is not given.
dialog_units dialog_units_for(const std::string& font_name, int points);

}  // namespace qor::ui
