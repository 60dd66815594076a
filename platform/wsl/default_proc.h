#pragma once
// The default window procedure and the call of a replaced procedure.
//
// def_window_proc handles: WM_NCCREATE (accepts), WM_CLOSE (destroys the
// window), WM_SYSCOMMAND (SC_CLOSE sends WM_CLOSE; SC_MINIMIZE, SC_MAXIMIZE
// and SC_RESTORE change the show state), WM_SETTEXT, WM_GETTEXT and
// WM_GETTEXTLENGTH (the stored text, UTF-8), WM_QUERYENDSESSION (agrees);
// every other message answers 0.

#include <cstdint>

#include "platform/wsl/types.h"

namespace wsl {

lresult def_window_proc(hwnd window, std::uint32_t message, wparam w, lparam l);

// Calls `proc`, or def_window_proc when it is empty.
lresult call_window_proc(const window_proc& proc, hwnd window, std::uint32_t message, wparam w,
                         lparam l);

}  // namespace wsl
