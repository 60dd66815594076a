#pragma once
// The main window's texts from the language texts: its caption, the texts
// that follow the view (the action button, the code label, the description
// and the connection label), and the switch of the language while the
// program runs. GUI thread.

#include <functional>
#include <string>
#include <vector>

#include "platform/wsl/types.h"

namespace qor {

// The view texts of `prefix`: prefix + "_IDC_ACTION" for the action button
// and so on; a text the language (or English) lacks leaves its control as
// it is.
void apply_view_texts(wsl::hwnd window, const std::string& prefix);
// The texts of a view ("cli_dis"): those of its state ("gen_dis") first,
// then its own.
void apply_view(wsl::hwnd window, const std::string& view_name);
// The caption of the role ("CLIENT_CAPTION" or "DESK_CAPTION").
void apply_caption(wsl::hwnd window, bool client);

// The language menu's entries: the configured names in order, "-" for a
// separator; only names that have texts get an entry.
std::vector<std::string> language_menu_entries(const std::vector<std::string>& configured);

// What a language change does after the texts switched: the window's view
// and texts are refreshed, the plugins told.
struct language_switch_effects {
    std::function<void(const std::string&)> log;
    std::function<void()> refresh;
};

// Switches to entry `index` of `entries` (the menu command's id minus 230):
// logs "invalid lang change ID" and changes nothing for an index without a
// language; else "Changing language to " + name, the current language, the
// "generic" view texts, "updating visual look", the refresh, and "done".
bool switch_language(wsl::hwnd window, const std::vector<std::string>& entries, int index,
                     const language_switch_effects& effects);

}  // namespace qor
