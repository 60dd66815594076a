#pragma once
// What a window carries: its text, styles, control id, user data, named
// properties and its procedure. Any thread may read and change these; the
// window table's lock makes each call atomic.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wsl/types.h"

namespace wsl {

// Sends WM_SETTEXT (across threads it waits for the owner); true when the
// procedure accepted the text.
bool set_window_text(hwnd window, std::string_view text);
// On the owner thread the text is asked for with WM_GETTEXTLENGTH and
// WM_GETTEXT, so a control may answer its own; on other threads the stored
// text is read. Empty when there is no such window.
std::string get_window_text(hwnd window);

// GWL_STYLE, GWL_EXSTYLE, GWLP_ID and GWLP_USERDATA. An unknown index, or
// GWLP_WNDPROC (procedures are set with set_window_proc), answers 0 with
// last_error and changes nothing; set_window_long returns the previous value.
std::intptr_t get_window_long(hwnd window, int index);
std::intptr_t set_window_long(hwnd window, int index, std::intptr_t value);

// Subclassing: installs `proc` and returns the one it replaced, which the new
// procedure passes unhandled messages on to (call_window_proc). Restoring is
// installing the previous one again. Empty, with last_error, when there is no
// such window or `proc` is empty.
window_proc set_window_proc(hwnd window, window_proc proc);
window_proc get_window_proc(hwnd window);

// Named properties. set_prop replaces an existing value; remove_prop returns
// the removed value.
bool set_prop(hwnd window, const std::string& name, std::intptr_t value);
std::optional<std::intptr_t> get_prop(hwnd window, const std::string& name);
std::optional<std::intptr_t> remove_prop(hwnd window, const std::string& name);

namespace detail {
// The stored text, as the default procedure keeps it.
void store_text(hwnd window, std::string text);
std::string stored_text(hwnd window);
}  // namespace detail

}  // namespace wsl
