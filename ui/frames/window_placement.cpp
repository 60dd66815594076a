/*
 * Turns a position text into a window's top-left corner. parse_position splits out the name and
 * the offsets, and placed_position checks the offsets and computes the corner from the work area.
 * place_window reads the window's size, moves the window and logs an invalid text.
 */
#include "ui/frames/window_placement.h"

#include <charconv>

#include "platform/wsl/constants.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/system_metrics.h"

namespace qor::ui {
namespace {

// The leading integer of `text` (after blanks), 0 when there is none.
int leading_number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    int value = 0;
    // from_chars stops at the first non-digit, such as ')', and leaves value at 0 when no digits
    // start the text or the number overflows int.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

struct position_text {
    std::string_view name;
    int x = 0;
    int y = 0;
};

position_text parse_position(std::string_view value) {
    position_text out;
    const std::size_t open = value.find('(');
    // Without '(' the whole text is the name and both offsets stay 0; without a comma y stays 0.
    // "center(3, 4)" gives x 3 and y 4, the blank being skipped.
    out.name = value.substr(0, open);
    if (open == std::string_view::npos) return out;
    std::string_view rest = value.substr(open + 1);
    const std::size_t comma = rest.find(',');
    out.x = leading_number(rest.substr(0, comma));
    if (comma != std::string_view::npos) out.y = leading_number(rest.substr(comma + 1));
    return out;
}

int centred(int far_edge, int extent, int near_edge, int available) {
    // Returns 0 when the window is larger than the available extent; otherwise half of far edge
    // minus extent minus near edge, so a work area 0 to 1920 and a width of 800 give 560.
    return available < extent ? 0 : (far_edge - extent - near_edge) / 2;
}

}  // namespace

std::optional<wsl::point> placed_position(std::string_view value, const wsl::rect& work,
                                          wsl::size window) {
    const position_text p = parse_position(value);
    // The offsets are checked even for "center", which then ignores them; "-5" parses as negative
    // and fails here.
    if (p.x < 0 || p.y < 0 || p.x > work.width() / 2 || p.y > work.height() / 2) return {};
    const int w = window.cx, h = window.cy, r = work.right, b = work.bottom;
    if (p.name == "center")
        return wsl::point{centred(r, w, work.left, work.width()),
                          centred(b, h, work.top, work.height())};
    if (p.name == "lefttop") return wsl::point{p.x, p.y};
    // A work area with right edge 1920, a window width of 800 and "righttop(10,20)" give x = 1920
    // - 800 - 10 = 1110 and y = 20.
    if (p.name == "righttop") return wsl::point{r - w - p.x, p.y};
    if (p.name == "leftbottom") return wsl::point{p.x, b - h - p.y};
    if (p.name == "rightbottom") return wsl::point{r - w - p.x, b - h - p.y};
    return {};
}

bool place_window(wsl::hwnd window, std::string_view value,
                  const std::function<void(const std::string&)>& log) {
    wsl::rect bounds;
    if (!wsl::get_window_rect(window, bounds)) return false;
    const auto at = placed_position(value, wsl::get_work_area(), {bounds.width(), bounds.height()});
    if (!at) {
        if (log) log("invalid position " + std::string(value));
        return false;
    }
    return wsl::set_window_pos(window, 0, at->x, at->y, 0, 0,
                               wsl::SWP_NOSIZE | wsl::SWP_NOZORDER | wsl::SWP_NOACTIVATE);
}

}  // namespace qor::ui
