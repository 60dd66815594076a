#pragma once
// Geometry over the window table: positions through the chain of parents,
// the top-level window of a child, visibility. Every function runs with the
// table's mutex held (it takes the table access), so the answers agree.

#include "platform/wsl/rect.h"
#include "platform/wsl/window_table.h"

namespace wsl::detail {

// The window's top-left corner in screen coordinates.
point screen_origin(const window_table::access& table, const window_record& record);
// The top-level window that holds `window`, 0 when it does not exist.
hwnd top_level_of(const window_table::access& table, hwnd window);
// The window's rectangle relative to its top-level window's top-left corner
// (the coordinates of the top-level window's surface).
rect rect_in_top_level(const window_table::access& table, hwnd window);
// The window and all its parents carry WS_VISIBLE.
bool visible_in_table(const window_table::access& table, hwnd window);

}  // namespace wsl::detail
