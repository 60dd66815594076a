#pragma once
// The keys the main window handles before its controls: Ctrl+Shift+D
// (the library's log in the chat) and Ctrl+Shift+F (a log filter from the
// chat input), Escape (close, asking first during a session), and Enter in
// the chat input (send; Shift+Enter is a new line in the input).

#include "platform/wsl/types.h"

namespace qor {

enum class main_window_key { other, debug_log, debug_filter, escape, send_chat, new_line };

// The modifier keys held with a key.
struct key_modifiers {
    bool control = false;
    bool shift = false;
};

// What the key-down `virtual_key` means; `in_chat_input` when the chat
// input has the focus.
main_window_key classify_main_window_key(std::uint32_t virtual_key, key_modifiers held,
                                         bool in_chat_input);

// The modifiers held now (GetKeyState). GUI thread.
key_modifiers modifiers_held();

}  // namespace qor
