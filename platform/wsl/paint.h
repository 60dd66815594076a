#pragma once
// Update regions and painting. Each window has an update region (what must
// be painted again); when its thread asks for a message and no posted
// message, quit request or input is waiting, a visible window with an update
// region gets WM_PAINT (parents before their children, timers after). The
// window paints between begin_paint and end_paint, which validate the region
// and send WM_NCPAINT and WM_ERASEBKGND when those are pending.
//
// Rectangles and regions are in the window's client coordinates. A window
// without WS_CLIPCHILDREN passes its invalidation on to its children.

#include <cstdint>
#include <memory>

#include "platform/wsl/dc.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/region.h"
#include "platform/wsl/types.h"

namespace wsl {

// Null: the whole client area. False with last_error for a missing window.
bool invalidate_rect(hwnd window, const rect* area, bool erase);
bool invalidate_rgn(hwnd window, const region* area, bool erase);
bool validate_rect(hwnd window, const rect* area);
bool validate_rgn(hwnd window, const region* area);
// RDW_INVALIDATE / RDW_VALIDATE `area` (null: the whole client area, or the
// whole window with RDW_FRAME), RDW_ERASE, RDW_FRAME (the non-client area
// too), RDW_ALLCHILDREN (children as well), RDW_UPDATENOW (paint now).
bool redraw_window(hwnd window, const rect* area, std::uint32_t flags);
// Sends WM_PAINT at once when the window has something to paint.
bool update_window(hwnd window);
// The bounds of the update region in client coordinates; false when empty.
bool get_update_rect(hwnd window, rect& out);

// The context of a WM_PAINT: clipped to the client part of the update region.
struct paint_struct {
    rect paint;          // bounds of what is to be painted (client coordinates)
    bool erase = false;  // WM_ERASEBKGND was not answered: the background is still to be drawn
    std::unique_ptr<dc> context;
};
// Owner thread only; null with last_error otherwise. WM_ERASEBKGND carries
// the context's address in wParam (dc_from_wparam).
dc* begin_paint(hwnd window, paint_struct& paint);
void end_paint(hwnd window, paint_struct& paint);

// A context on the client area, or on the whole window (its non-client area
// included). Null with last_error when there is no such window. Dropping the
// context releases it.
std::unique_ptr<dc> get_dc(hwnd window);
std::unique_ptr<dc> get_window_dc(hwnd window);
inline void release_dc(std::unique_ptr<dc>& context) { context.reset(); }

inline dc* dc_from_wparam(wparam w) { return reinterpret_cast<dc*>(w); }
inline wparam dc_to_wparam(dc* context) { return reinterpret_cast<wparam>(context); }

namespace detail {
// The window of `thread` that is to get WM_PAINT next, 0 when none.
hwnd next_paint_window(thread_id thread);
}  // namespace detail

}  // namespace wsl
