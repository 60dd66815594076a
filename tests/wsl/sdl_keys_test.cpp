// SDL key codes map to the virtual keys the window messages carry.

#include <gtest/gtest.h>

#include "platform/wsl/constants.h"
#include "platform/wsl/sdl_keys.h"

namespace {

using namespace wsl;

// Letters map to capital ASCII, digits to ASCII digits; keypad enter shares VK_RETURN, left and
// right modifiers fold into VK_SHIFT, VK_CONTROL and VK_MENU, keypad digits count up from
// VK_NUMPAD0, and an unknown key gives 0.
TEST(wsl_sdl_keys, keys_map_to_their_virtual_key_codes) {
    struct key_case {
        SDL_Keycode key;
        std::uint32_t vk;
    };
    const key_case cases[] = {
        {SDLK_a, 'A'},          {SDLK_z, 'Z'},          {SDLK_0, '0'},           {SDLK_9, '9'},
        {SDLK_F1, VK_F1},       {SDLK_F10, VK_F10},     {SDLK_F24, VK_F24},      {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},
        {SDLK_LEFT, VK_LEFT},   {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_DELETE, VK_DELETE}, {SDLK_LSHIFT, VK_SHIFT},
        {SDLK_RCTRL, VK_CONTROL}, {SDLK_LALT, VK_MENU}, {SDLK_KP_5, VK_NUMPAD0 + 5}, {SDLK_KP_0, VK_NUMPAD0},
        {SDLK_CAPSLOCK, VK_CAPITAL}, {SDLK_COMMA, VK_OEM_COMMA}, {SDLK_SPACE, VK_SPACE}, {SDLK_UNKNOWN, 0},
    };
    // Streaming c.key names the failing SDL key code.
    for (const auto& c : cases) EXPECT_EQ(vk_from_sdl(c.key), c.vk) << c.key;
}

}  // namespace
