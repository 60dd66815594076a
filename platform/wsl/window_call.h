#pragma once
// Calls into a window's procedure on the thread that owns it.

#include <cstdint>
#include <string_view>

#include "platform/wsl/types.h"

namespace wsl::detail {

// Calls the window's current procedure; 0 when the window is gone.
lresult call_window(hwnd window, std::uint32_t message, wparam w, lparam l);
// True when the window exists and the calling thread owns it; otherwise sets
// last_error to "<call>: ..." and returns false.
bool owned_by_caller(hwnd window, std::string_view call);
// Sets last_error to "<call>: there is no window <window>" and returns false.
bool no_such_window(std::string_view call, hwnd window);

}  // namespace wsl::detail
