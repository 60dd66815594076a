#pragma once
// Visibility, minimised and maximised state, and enabling. The state lives
// in the style bits WS_VISIBLE, WS_MINIMIZE, WS_MAXIMIZE and WS_DISABLED.

#include "platform/wsl/types.h"

namespace wsl {

// Applies an SW_ command on the owner thread: WM_SHOWWINDOW is sent when the
// visibility changes, and the backend is told. Returns whether the window was
// visible before; false with last_error for another thread's window or an
// unknown command.
bool show_window(hwnd window, int command);
// Visible when the window and all its parents carry WS_VISIBLE.
bool is_window_visible(hwnd window);
bool is_iconic(hwnd window);
bool is_zoomed(hwnd window);

// Sets or clears WS_DISABLED, sending WM_ENABLE when that changes; returns
// whether the window was disabled before. Any thread.
bool enable_window(hwnd window, bool enable);
bool is_window_enabled(hwnd window);

}  // namespace wsl
