/*
 * Turns a drawing step's four destination values into a rectangle. step_measure measures each
 * value against the reference rectangle or a control's rectangle, then the ABS adjustments and
 * clamping to int give the result.
 */
#include "ui/skin/skin_rect.h"

#include <algorithm>
#include <climits>

namespace qor::ui {
namespace {

int clamped(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The edge or size that the highest anchor flag names.
int anchor_of(std::uint32_t flags, const skin_rect& rect) {
    // Only one flag counts: with left and width both set, only the width is added.
    if (flags & anchor_height) return rect.height();
    if (flags & anchor_width) return rect.width();
    if (flags & anchor_bottom) return rect.bottom;
    if (flags & anchor_right) return rect.right;
    if (flags & anchor_top) return rect.top;
    if (flags & anchor_left) return rect.left;
    return 0;
}

class step_measure {
public:
    step_measure(const skin_rect& reference, const control_rect_lookup& controls)
        : reference_(reference), controls_(controls) {}

    // The value measured against its rectangle; false when its control is unknown.
    bool measure(const skin_value& value, long long& out) const {
        skin_rect rect = reference_;
        // A control id of 0 means the reference rectangle, and an empty lookup function treats
        // every control as unknown.
        if (value.control_id() != 0) {
            const std::optional<skin_rect> control =
                controls_ ? controls_(value.control_id()) : std::nullopt;
            if (!control) return false;
            rect = *control;
        }
        out = static_cast<long long>(anchor_of(value.flags, rect)) + value.number;
        return true;
    }

private:
    const skin_rect& reference_;
    const control_rect_lookup& controls_;
};

}  // namespace

std::optional<placed_rect> place_step(const drawing_step& step, const skin_rect& reference,
                                      const control_rect_lookup& controls) {
    const step_measure measure(reference, controls);
    long long x = 0, y = 0, width = 0, height = 0;
    if (!measure.measure(step.x, x) || !measure.measure(step.y, y) ||
        !measure.measure(step.width, width) || !measure.measure(step.height, height)) {
        return std::nullopt;
    }
    // ABS drops the measured anchor on x and y: "ABS-20" has the number -20 and places x at 20.
    if (step.x.flags & anchor_absolute) x = -static_cast<long long>(step.x.number);
    if (step.y.flags & anchor_absolute) y = -static_cast<long long>(step.y.number);
    // An ABS width is a right edge. With x at 10 and width "Right+ABS-10" against a right edge of
    // 300, the width becomes 290 - 10 = 280.
    if (step.width.flags & anchor_absolute) width -= x;
    if (step.height.flags & anchor_absolute) height -= y;
    return placed_rect{clamped(x), clamped(y), clamped(width), clamped(height)};
}

}  // namespace qor::ui
