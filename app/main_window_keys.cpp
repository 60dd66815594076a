/*
 * Turns a key-down and the modifiers held with it into one of the main window's key meanings, and
 * reads the held modifiers from the current key state.
 */
#include "app/main_window_keys.h"

#include "platform/wsl/constants.h"
#include "platform/wsl/input.h"

namespace qor {

main_window_key classify_main_window_key(std::uint32_t virtual_key, key_modifiers held,
                                         bool in_chat_input) {
    // Ctrl+Shift is checked first; other keys with both held fall through, so Ctrl+Shift+Enter in
    // the chat input is a new line, while Escape with either modifier is other.
    if (held.control && held.shift) {
        if (virtual_key == 'D') return main_window_key::debug_log;
        if (virtual_key == 'F') return main_window_key::debug_filter;
    }
    if (virtual_key == wsl::VK_ESCAPE && !held.control && !held.shift) return main_window_key::escape;
    if (virtual_key == wsl::VK_RETURN && in_chat_input)
        return held.shift ? main_window_key::new_line : main_window_key::send_chat;
    return main_window_key::other;
}

key_modifiers modifiers_held() {
    // The high bit of a key's state is set while the key is down.
    return {wsl::get_key_state(wsl::VK_CONTROL) < 0, wsl::get_key_state(wsl::VK_SHIFT) < 0};
}

}  // namespace qor
