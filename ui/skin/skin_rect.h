#pragma once
// Rectangles of the drawing surface, and where a step's destination lies.

#include <functional>
#include <optional>

#include "ui/skin/skin_alias.h"

namespace qor::ui {

// Edges in the coordinates of the cairo context being drawn into.
struct skin_rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const skin_rect&) const = default;
};

// The rectangle of the window's child control with this dialog id, in the
// same coordinates as the reference rectangle; none when there is no such
// control.
using control_rect_lookup = std::function<std::optional<skin_rect>(int control_id)>;

// A destination as x, y, width and height.
struct placed_rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const placed_rect&) const = default;
};

// Measures the four destination values of a step against the reference
// rectangle, or against a control's rectangle for values that name a
// control id. Each value is the number from the file plus the edge or size
// of the highest anchor flag among left, top, right, bottom, width and
// height. "ABS" makes a width or height an edge: the computed x or y is
// subtracted; on x and y it leaves the negated number. None when a value
// names a control that the lookup does not know.
std::optional<placed_rect> place_step(const drawing_step& step, const skin_rect& reference,
                                      const control_rect_lookup& controls);

}  // namespace qor::ui
