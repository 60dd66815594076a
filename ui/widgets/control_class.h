#pragma once
// What every control class of this folder does the same way: it paints all
// of itself (WM_ERASEBKGND answers 1, WM_PAINT paints between begin_paint
// and end_paint), forgets its per-window state at WM_NCDESTROY, and leaves
// what it does not handle to the default procedure.

#include <functional>
#include <optional>
#include <string>

#include "platform/wsl/dc.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/types.h"

namespace qor::ui {

struct control_behaviour {
    // A message's answer, or none for the default procedure.
    std::function<std::optional<wsl::lresult>(wsl::hwnd, std::uint32_t, wsl::wparam, wsl::lparam)>
        handle;
    // Paints the client area (the context is clipped to what needs it).
    std::function<void(wsl::hwnd, wsl::dc&)> paint;
    // Drops the window's state.
    std::function<void(wsl::hwnd)> forget;
};

// Registers the class unless it exists (any thread, any number of times);
// false with last_error when it can be neither found nor registered.
bool register_control_class(const std::string& name, control_behaviour behaviour,
                            wsl::class_traits traits = {});

}  // namespace qor::ui
