#pragma once
// The keyboard of dialogs: Tab and Shift+Tab move the focus between the
// visible, enabled controls that have WS_TABSTOP (wrapping round); Enter
// clicks the focused push button, else the default button (BS_DEFPUSHBUTTON,
// else IDOK), unless the focus is a multi-line edit with ES_WANTRETURN.
// Escape is consumed here: the host's pre-translation closes the dialog.

#include "platform/wsl/types.h"

namespace qor::ui {

// True when the message was a dialog key of `dialog` and has been handled.
bool handle_dialog_key(wsl::hwnd dialog, const wsl::msg& message);

// Gives the focus to the first control that takes it; false when none does.
bool focus_first_control(wsl::hwnd dialog);

}  // namespace qor::ui
