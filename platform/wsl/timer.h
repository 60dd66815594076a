#pragma once
// Window timers. A timer belongs to its window's thread and is set and killed
// there. Periods below USER_TIMER_MINIMUM (10 ms) are raised to it. WM_TIMER
// carries the timer id in wParam; it comes only when no posted message is
// waiting, and a timer whose periods passed unread yields one WM_TIMER, not
// one per period. Destroying the window kills its timers.

#include <cstdint>

#include "platform/wsl/types.h"

namespace wsl {

// Starts the timer, or restarts an existing one of that window and id with
// the new period. False with last_error for a window that does not exist or
// belongs to another thread.
bool set_timer(hwnd window, std::uintptr_t id, std::uint32_t period_ms);
// False with last_error when there is no such timer.
bool kill_timer(hwnd window, std::uintptr_t id);

}  // namespace wsl
