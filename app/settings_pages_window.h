#pragma once
// Windows whose messages an object handles (the settings pages, the touch
// pad): the class procedure finds the object through the window's user
// data, set from the creation parameter at WM_NCCREATE; until then and
// after WM_NCDESTROY the default procedure answers. Also the creation of a
// window's controls from a table in pixels.

#include <string>
#include <vector>

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"
#include "platform/wsl/window.h"

namespace qor {

class object_window {
public:
    virtual ~object_window() = default;
    virtual wsl::lresult on_message(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                    wsl::lparam l) = 0;
};

// Registers the class unless it exists; false with last_error on failure.
bool register_object_window_class(const std::string& name);

// Creates a window of such a class for `owner`; 0 with last_error.
wsl::hwnd create_object_window(wsl::create_struct spec, object_window& owner);

struct control_spec {
    std::string class_name;
    std::string text;
    std::uint32_t style = 0;
    std::intptr_t id = 0;
    wsl::rect bounds;  // pixels in the parent's client area
};

// Answers WM_PAINT by filling the client area with `colour`.
wsl::lresult paint_plain_background(wsl::hwnd window, std::uint32_t colour);

// Creates the visible child controls; false with what failed in `error`
// (the controls that could be made stay).
bool create_child_controls(wsl::hwnd parent, const std::vector<control_spec>& controls, std::string& error);

}  // namespace qor
