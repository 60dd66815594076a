#pragma once
// Moving a window with the mouse, without a window manager: the window takes
// the capture and follows the cursor until the left button is released;
// Escape puts it back. Runs its own message loop on the window's thread.

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace wsl::detail {

// `start` is where the cursor was when the move began (screen coordinates).
void run_move_loop(hwnd window, point start);

}  // namespace wsl::detail
