#pragma once
// Keyboard focus and activation. Each thread has its focus window and its
// active (top-level) window; one top-level window of the process is the
// foreground window, whose thread's focus window gets the keys.
//
// set_focus sends WM_KILLFOCUS to the window losing the focus (wParam: the
// one getting it) and WM_SETFOCUS to the one getting it (wParam: the one
// losing it). Activation sends WM_NCACTIVATE (wParam 0) and WM_ACTIVATE
// (WA_INACTIVE, lParam the new window) to the window losing it, then
// WM_NCACTIVATE (1) and WM_ACTIVATE (WA_ACTIVE or WA_CLICKACTIVE, lParam the
// old window) to the new one, whose default handling gives it the focus.

#include <cstdint>

#include "platform/wsl/types.h"

namespace wsl {

// Calling thread's windows only; 0 takes the focus away. Returns the window
// that had it; 0 with last_error for another thread's window.
hwnd set_focus(hwnd window);
hwnd get_focus();
// Activates the top-level window that holds `window` (a window of the
// calling thread) and makes it the foreground window. Returns the window
// that was active.
hwnd set_active_window(hwnd window);
hwnd get_active_window();
// Any thread: the owner thread of the window activates it.
bool set_foreground_window(hwnd window);
hwnd get_foreground_window();
// The focus window of a thread (any thread may ask).
hwnd focus_of_thread(thread_id thread);

namespace detail {
// The message through which another thread asks a window's owner to
// activate it; call_window answers it without the window's procedure.
inline constexpr std::uint32_t activate_request = 0x00010001;
// Activation on the owner thread with WA_ACTIVE or WA_CLICKACTIVE.
hwnd activate(hwnd window, std::uint32_t how);
// The window is going: it no longer has focus, activation or capture.
void forget_window(hwnd window);
}  // namespace detail

}  // namespace wsl
