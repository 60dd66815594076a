/*
 * Maps an SDL key code to a window-message virtual-key code: contiguous SDL ranges (letters,
 * digits, function keys, keypad 1 to 9) are converted by offset, and every other key is looked up
 * in a fixed table, with 0 for a key it does not know.
 */
#include "platform/wsl/sdl_keys.h"

#include <unordered_map>

#include "platform/wsl/constants.h"

namespace wsl {

std::uint32_t vk_from_sdl(SDL_Keycode key) {
    // Letters map to the upper-case character code, e.g. SDLK_c is SDLK_a + 2 and gives 'A' + 2,
    // which is 'C'; digits map to '0' to '9' the same way.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<std::uint32_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<std::uint32_t>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<std::uint32_t>(key - SDLK_F1);
    // F13 to F24 continue the run after F12, so F13 gives VK_F1 + 12.
    if (key >= SDLK_F13 && key <= SDLK_F24) return VK_F1 + 12 + static_cast<std::uint32_t>(key - SDLK_F13);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + static_cast<std::uint32_t>(key - SDLK_KP_1);
    // Built once, on the first call; left and right modifiers share one code, and keypad Enter
    // gives the same VK_RETURN as the main Enter key.
    static const std::unordered_map<SDL_Keycode, std::uint32_t> others = {
        {SDLK_BACKSPACE, VK_BACK},   {SDLK_TAB, VK_TAB},         {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN},  {SDLK_ESCAPE, VK_ESCAPE},   {SDLK_SPACE, VK_SPACE},
        {SDLK_PAGEUP, VK_PRIOR},     {SDLK_PAGEDOWN, VK_NEXT},   {SDLK_END, VK_END},
        {SDLK_HOME, VK_HOME},        {SDLK_LEFT, VK_LEFT},       {SDLK_UP, VK_UP},
        {SDLK_RIGHT, VK_RIGHT},      {SDLK_DOWN, VK_DOWN},       {SDLK_INSERT, VK_INSERT},
        {SDLK_DELETE, VK_DELETE},    {SDLK_LSHIFT, VK_SHIFT},    {SDLK_RSHIFT, VK_SHIFT},
        {SDLK_LCTRL, VK_CONTROL},    {SDLK_RCTRL, VK_CONTROL},   {SDLK_LALT, VK_MENU},
        {SDLK_RALT, VK_MENU},        {SDLK_LGUI, VK_LWIN},       {SDLK_RGUI, VK_RWIN},
        {SDLK_APPLICATION, VK_APPS}, {SDLK_CAPSLOCK, VK_CAPITAL}, {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
        {SDLK_SCROLLLOCK, VK_SCROLL}, {SDLK_PAUSE, VK_PAUSE},    {SDLK_PRINTSCREEN, VK_SNAPSHOT},
        {SDLK_HELP, VK_HELP},        {SDLK_KP_0, VK_NUMPAD0},    {SDLK_KP_MULTIPLY, VK_MULTIPLY},
        {SDLK_KP_PLUS, VK_ADD},      {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_PERIOD, VK_DECIMAL},
        {SDLK_KP_DIVIDE, VK_DIVIDE}, {SDLK_SEMICOLON, VK_OEM_1}, {SDLK_EQUALS, VK_OEM_PLUS},
        {SDLK_COMMA, VK_OEM_COMMA},  {SDLK_MINUS, VK_OEM_MINUS}, {SDLK_PERIOD, VK_OEM_PERIOD},
        {SDLK_SLASH, VK_OEM_2},      {SDLK_BACKQUOTE, VK_OEM_3}, {SDLK_LEFTBRACKET, VK_OEM_4},
        {SDLK_BACKSLASH, VK_OEM_5},  {SDLK_RIGHTBRACKET, VK_OEM_6}, {SDLK_QUOTE, VK_OEM_7},
        {SDLK_LESS, VK_OEM_102},
    };
    const auto found = others.find(key);
    return found == others.end() ? 0 : found->second;
}

}  // namespace wsl
