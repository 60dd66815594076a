#pragma once
// The clipboard's text. With a display it is the display's clipboard (SDL,
// from the GUI thread; other threads use the process's own copy); without
// one the process keeps the text itself, so copy and paste work headless.

#include <optional>
#include <string>

namespace wsl {

// False (with last_error) when the display refused the text.
bool set_clipboard_text(const std::string& utf8);
// None when the clipboard holds no text.
std::optional<std::string> get_clipboard_text();

}  // namespace wsl
