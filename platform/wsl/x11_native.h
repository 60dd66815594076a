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

// Raises the window without giving it the keyboard focus (SDL_RaiseWindow
// also moves the X input focus, which is then lost when the window goes).
// False when the window is not an X11 window.
bool x11_raise_without_focus(SDL_Window* window);
// The X input focus (a window and how it reverts), read through the
// display of `any`; none when `any` is not an X11 window.
struct x11_focus {
    unsigned long window = 0;
    int revert_to = 0;
};
std::optional<x11_focus> x11_input_focus(SDL_Window* any);
// Puts the focus back as it was, through the display of `any`.
void x11_restore_input_focus(SDL_Window* any, const x11_focus& focus);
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
