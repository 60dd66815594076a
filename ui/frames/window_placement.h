#pragma once
// Placing the main window on the work area by a position text:
// "name" or "name(x,y)" with name center, lefttop, righttop, leftbottom or
// rightbottom and x, y offsets from the named corner.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace qor::ui {

// The window's new top-left corner for `value`, none when the value is
// invalid (unknown name, an offset below 0 or above half the work area).
std::optional<wsl::point> placed_position(std::string_view value, const wsl::rect& work_area,
                                          wsl::size window);

// Moves the window (no resizing, z-order change or activation) to where
// `value` says, on the display's work area. An invalid value logs
// "invalid position " + value and moves nothing. False when nothing moved.
bool place_window(wsl::hwnd window, std::string_view value,
                  const std::function<void(const std::string&)>& log);

}  // namespace qor::ui
