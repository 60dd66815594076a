#pragma once
// Where windows are: window and client rectangles, coordinate mapping,
// moving and sizing with set_window_pos, z-order, finding the window under a
// point, window shapes, the work area and the system metrics.
//
// A top-level window's rectangle is in screen coordinates, a child's in its
// parent's client coordinates. The client area is what WM_NCCALCSIZE leaves
// of the window rectangle; the rest is the non-client area (frame, caption,
// scroll bars), which the window's procedure paints on WM_NCPAINT.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/wsl/rect.h"
#include "platform/wsl/region.h"
#include "platform/wsl/types.h"

namespace wsl {

// WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED carry a pointer to this in
// lParam; a procedure may change the fields of WM_WINDOWPOSCHANGING.
struct window_pos {
    hwnd window = 0;
    hwnd insert_after = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::uint32_t flags = 0;
};

// Points travel in lParam as two signed 16-bit halves, x low.
constexpr lparam point_to_lparam(point p) {
    return static_cast<lparam>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.x)) |
                               (static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.y)) << 16));
}
constexpr point point_from_lparam(lparam l) {
    return {static_cast<std::int16_t>(l & 0xFFFF), static_cast<std::int16_t>((l >> 16) & 0xFFFF)};
}

// False with last_error when there is no such window. Any thread.
bool get_window_rect(hwnd window, rect& out);  // screen coordinates
bool get_client_rect(hwnd window, rect& out);  // {0, 0, width, height}
bool client_to_screen(hwnd window, point& p);
bool screen_to_client(hwnd window, point& p);
// Maps points from one window's client coordinates to another's; 0 stands
// for the screen.
bool map_window_points(hwnd from, hwnd to, std::span<point> points);
bool map_window_rect(hwnd from, hwnd to, rect& r);

// Moves, sizes and restacks a window (SWP_ flags). Sends WM_WINDOWPOSCHANGING
// (unless SWP_NOSENDCHANGING), WM_NCCALCSIZE (wParam 0, lParam a rect*
// holding the new window rectangle in parent coordinates, which the procedure
// shrinks to the client rectangle) when the size changes or with
// SWP_FRAMECHANGED, then WM_WINDOWPOSCHANGED, whose default handling sends
// WM_MOVE and WM_SIZE. `insert_after` is a sibling (the window goes below
// it), HWND_TOP, HWND_BOTTOM, HWND_TOPMOST or HWND_NOTOPMOST. A window of
// another thread gets its messages through send_message.
bool set_window_pos(hwnd window, hwnd insert_after, int x, int y, int cx, int cy,
                    std::uint32_t flags);
bool move_window(hwnd window, int x, int y, int width, int height, bool repaint);
// Sends WM_NCCALCSIZE again and updates the client rectangle (what
// SWP_FRAMECHANGED does, without moving).
bool recalculate_client(hwnd window);

// Top-level windows in z-order, the top one first (topmost ones before the
// others); children of a window in z-order: child_windows().
std::vector<hwnd> top_level_windows();
// The visible, enabled window deepest under a screen point (shapes count),
// 0 when there is none.
hwnd window_from_point(point screen);
// The direct child of `parent` under a point of its client area, the parent
// itself when no child is there, 0 when the point is outside the parent.
hwnd child_window_from_point(hwnd parent, point client);
// The top-level window that holds `window` (itself for a top-level one).
hwnd get_ancestor_top_level(hwnd window);

// The window's shape in window coordinates; none restores the rectangle.
// Painting and hit testing are clipped to it; the display backend shapes the
// window on the screen. Redraws the window when `redraw` is set.
bool set_window_rgn(hwnd window, std::optional<region> shape, bool redraw);
std::optional<region> get_window_rgn(hwnd window);

namespace detail {
// Sets the rectangle of a window being created and asks it for its client
// area with WM_NCCALCSIZE.
void place_new_window(hwnd window, const rect& window_rect);
// Sends WM_SIZE (the client size) and WM_MOVE (the client origin in parent
// coordinates), each when asked for.
void announce_client(hwnd window, bool size, bool move);
}  // namespace detail

}  // namespace wsl
