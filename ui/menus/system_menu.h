#pragma once
// The system menu of a captioned window: Restore, Minimize and Close as the
// window's style and state allow, followed by what the window added. The
// chosen entry is sent to the window as WM_SYSCOMMAND.

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"
#include "ui/menus/menu.h"

namespace qor::ui {

// The texts of the standard entries.
inline constexpr const char* system_menu_restore = "Restore";
inline constexpr const char* system_menu_minimize = "Minimize";
inline constexpr const char* system_menu_close = "Close";

// The window's system menu as it is now.
menu system_menu_of(wsl::hwnd window);

// Entries the window appends to its system menu (replacing earlier ones);
// forgotten with forget_system_menu, which the window calls when it goes.
void set_system_menu_additions(wsl::hwnd window, menu additions);
void forget_system_menu(wsl::hwnd window);

// Opens the system menu at `at` (screen) on the window's thread and sends
// the chosen command as WM_SYSCOMMAND; returns the command, 0 for none.
std::uintptr_t track_system_menu(wsl::hwnd window, wsl::point at);

}  // namespace qor::ui
