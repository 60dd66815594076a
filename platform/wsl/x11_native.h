#pragma once
// What SDL does not offer on X11, through the native handles: window shapes
// (the SHAPE extension's bounding shape) and the root coordinates of pointer
// events.

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <optional>
#include <string>

#include "platform/wsl/rect.h"
#include "platform/wsl/region.h"

namespace wsl::detail {

// Makes X protocol errors log lines instead of the end of the program:
// Xlib's own handler exits, and a request about a window that has just gone
// (a close racing with the window manager or a test's input) is no reason to
// lose a session. Once, after SDL opened the display.
void log_x11_errors();

// Sets the window's bounding shape (window coordinates); none restores the
// rectangle. False with `error` when the window is not an X11 window or the
// server has no SHAPE extension.
bool apply_x11_shape(SDL_Window* window, const std::optional<region>& shape, std::string& error);

// Takes pointer motion over the window back from XInput2: SDL selects
// XI_Motion with its touch events and then drops the motion of plain
// pointers, so no motion would arrive. Touch events stay selected.
void x11_deliver_core_motion(SDL_Window* window);

// The screen position of an X11 pointer event (motion, button, crossing)
// that SDL passed on as a window-manager event; none for other events. SDL's
// own mouse events are relative to where the window was when the event
// happened, which a moving window makes unreliable.
std::optional<point> x11_pointer_position(const SDL_SysWMmsg* message);

// For an X11 pointer motion event: whether the primary button was down
// during it (as the X server saw it); none for other events.
std::optional<bool> x11_motion_primary_down(const SDL_SysWMmsg* message);

}  // namespace wsl::detail
