#pragma once
// Showing a popup menu and waiting for a choice, on the owner's thread: the
// menu opens at a screen point, follows the pointer and the keys (up, down,
// right and Enter open a sub-menu, left and Escape close one), and ends
// with a chosen command, or with nothing on Escape at the top level, a
// press outside every open level, a lost capture or WM_QUIT (posted
// again). The capture is released and the windows are gone at the end.

#include <cstdint>

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"
#include "ui/menus/menu.h"

namespace qor::ui {

// With TPM_RETURNCMD the chosen id is returned (0 for none) and nothing is
// sent; without it a chosen id is posted to `owner` as WM_COMMAND and the
// answer is 1 when an id was chosen. With TPM_RIGHTBUTTON a release of the
// right button chooses too. An empty menu, or one whose window cannot be
// made, returns 0 at once.
std::uintptr_t track_popup_menu(const menu& items, std::uint32_t flags, wsl::point at, wsl::hwnd owner);

// True while a menu is open in the process (tooltips stay hidden then).
bool menu_is_open();

}  // namespace qor::ui
