#pragma once
// The "Edit" window class, single-line: typed characters (WM_CHAR, one
// UTF-16 unit each, so input-method text arrives the same way), a caret and
// a selection by keys (arrows, Home, End with Shift and Ctrl; Backspace,
// Delete) and by the mouse (press and drag, double click selects all), the
// clipboard (Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+A; Shift+Delete, Ctrl+Insert,
// Shift+Insert; WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR), EM_GETSEL, EM_SETSEL,
// EM_REPLACESEL, EM_LIMITTEXT, EM_SETREADONLY, ES_PASSWORD (a dot for each
// character, never copied to the clipboard) and ES_READONLY.
// Changes the person makes are reported to the parent with EN_CHANGE;
// focus changes with EN_SETFOCUS and EN_KILLFOCUS. The background is the
// parent's answer to WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when read-only):
// its brush, else the background colour it set.

#include "platform/wsl/types.h"

namespace qor::ui {

inline constexpr const char* edit_class_name = "Edit";
// Pixels between the field's edge and its text.
inline constexpr int edit_margin = 2;

// Registers the class once per process; false (with last_error) when it
// cannot be registered.
bool register_edit_class();

}  // namespace qor::ui
