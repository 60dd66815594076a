#pragma once
// The top-level windows an X server shows, read with Xlib: for tests that
// must find a program's window by its title rather than compute where it is.

#include <optional>
#include <string>
#include <vector>

#include "platform/wsl/rect.h"

namespace display_test {

struct x_window {
    std::string title;
    wsl::rect bounds;  // screen pixels
};

// The viewable children of the root window, bottom to top; throws
// std::runtime_error when the display cannot be opened.
std::vector<x_window> shown_windows(const std::string& display);

// The topmost shown window whose title begins with `prefix`.
std::optional<x_window> shown_window(const std::string& display, const std::string& prefix);

}  // namespace display_test
