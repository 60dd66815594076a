#pragma once
// SDL key codes to the virtual-key codes of the window messages.

#include <SDL2/SDL_keycode.h>

#include <cstdint>

namespace wsl {

// The VK_ code of an SDL key, 0 for a key without one.
std::uint32_t vk_from_sdl(SDL_Keycode key);

}  // namespace wsl
