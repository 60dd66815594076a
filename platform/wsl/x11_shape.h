#pragma once
// Window shapes on X11: the SHAPE extension's bounding shape of an SDL
// window, reached through its native handle.

#include <SDL2/SDL.h>

#include <optional>
#include <string>

#include "platform/wsl/region.h"

namespace wsl::detail {

// Sets the window's bounding shape (window coordinates); none restores the
// rectangle. False with `error` when the window is not an X11 window or the
// server has no SHAPE extension.
bool apply_x11_shape(SDL_Window* window, const std::optional<region>& shape, std::string& error);

}  // namespace wsl::detail
