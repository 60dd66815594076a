#pragma once
// Puts a window into the current language: the texts of the window and its
// direct children are language keys; each key that has a text is replaced
// by it (a skinned static or button takes it as its own text), and a child
// whose "TIP_" key has a text gets that tip. GUI thread of the window.

#include "platform/wsl/types.h"

namespace qor::ui {

void apply_language(wsl::hwnd window);

}  // namespace qor::ui
