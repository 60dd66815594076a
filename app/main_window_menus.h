#pragma once
// The menus of the main window: the language menu (an entry per configured
// language, ids from 230, the current language checked), the advanced
// menu, the application menu that the settings buttons open on a right
// click, and the entries the window appends to its system menu.

#include <string>
#include <vector>

#include "ui/menus/menu.h"

namespace qor {

inline constexpr int language_menu_first_id = 230;
inline constexpr int language_menu_last_id = 330;

// The commands of the other menus.
namespace menu_command {
inline constexpr int settings = 16;
inline constexpr int enable_debug_log = 200;
inline constexpr int normal_priority = 206;
inline constexpr int high_priority = 207;
inline constexpr int show_touch_pad = 123;
inline constexpr int log = 1012;
}  // namespace menu_command

// `entries` as language_menu_entries gives them: "-" is a separator, a name
// gets the item 230 + its index with the language's "NATIVE" text (the name
// when that is empty); a name met before gets no second item. The entry
// named `current` is checked.
ui::menu build_language_menu(const std::vector<std::string>& entries, const std::string& current);

ui::menu build_advanced_menu();

// "Log", the language and advanced menus, on the client "Show Touch Pad",
// and "Settings".
ui::menu build_application_menu(const ui::menu& languages, bool client);

// The chat view's menu: "CLEAR" and "COPY" (their language texts).
ui::menu build_chat_view_menu();
// The send button's menu: "PROXY_LOG" on the desk when the other side is
// not a legacy program; empty otherwise.
ui::menu build_send_button_menu(bool client, bool old_peer);

// A separator, the language menu as "Language", a separator and "Settings".
ui::menu build_system_menu_additions(const ui::menu& languages);

}  // namespace qor
