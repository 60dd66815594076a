#pragma once
// A window's pixels as they were last painted (its children included), for
// tests and screenshots: from its top-level window's surface, with the
// pixels outside the window's shape transparent.

#include <string>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/types.h"

namespace wsl {

// An empty bitmap when there is no such window or it has no size.
bitmap window_picture(hwnd window);
// False with `error` set when the window does not exist or the file cannot
// be written.
bool save_window_png(hwnd window, const std::string& path, std::string& error);

}  // namespace wsl
