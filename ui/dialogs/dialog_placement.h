#pragma once
// Where a dialog goes: centred on another window when that one is visible,
// else on the work area, then pulled back inside the work area. The dialog
// is moved without resizing, restacking or activation.

#include "platform/wsl/types.h"

namespace qor::ui {

void centre_dialog(wsl::hwnd dialog, wsl::hwnd over);

}  // namespace qor::ui
