#pragma once
// Where a dialog goes: centred on another window when that one is visible,
// else on the work area, then pulled back inside the work area. The dialog
// is moved without resizing, restacking or activation.

#include "platform/wsl/types.h"

namespace qor::ui {

void centre_dialog(wsl::hwnd dialog, wsl::hwnd over);

}  // namespace qor::ui

namespace qor::ui {

// Sizes the window so that its client area is `width` x `height` pixels,
// without moving, restacking or activating it.
void set_client_size(wsl::hwnd window, int width, int height);

}  // namespace qor::ui
