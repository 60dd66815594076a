/*
 * Sets the main window's caption and its view-dependent control texts from the program's language
 * texts, filters the configured language list, and switches the current language. Each view text
 * is looked up as a prefix plus a fixed suffix per control; switch_language changes the language,
 * reapplies the "generic" texts and then calls the refresh callback.
 */
#include "app/main_window_texts.h"

#include "app/main_window_controls.h"
#include "core/utf.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "ui/language.h"

namespace qor {
namespace {

struct view_text {
    int id;
    const char* suffix;
};

constexpr view_text view_texts[] = {
    {main_control::connected_label, "_CONNECTION_TIME2"},
    {main_control::description, "_IDC_DESCRIPTION_TEXT"},
    {main_control::action, "_IDC_ACTION"},
    {main_control::code_label, "_IDC_STATIC_TEXT"},
};

}  // namespace

void apply_view_texts(wsl::hwnd window, const std::string& prefix) {
    const ui::language_texts& texts = ui::program_language_texts();
    for (const view_text& entry : view_texts) {
        const std::u16string text = texts.translate(prefix + entry.suffix, false, true);
        // An empty translation leaves the control's text unchanged, and a missing control is
        // skipped.
        if (text.empty()) continue;
        const wsl::hwnd control = wsl::get_dlg_item(window, entry.id);
        if (control != 0) wsl::set_window_text(control, xstd::wide_to_utf8(text));
    }
}

void apply_view(wsl::hwnd window, const std::string& view_name) {
    // A name longer than four characters first gets "gen_" plus what follows its fourth character,
    // e.g. "cli_dis" applies "gen_dis" and then "cli_dis", so the view's own texts overwrite the
    // state's.
    if (view_name.size() > 4) apply_view_texts(window, "gen_" + view_name.substr(4));
    apply_view_texts(window, view_name);
}

void apply_caption(wsl::hwnd window, bool client) {
    const std::u16string caption =
        ui::program_language_texts().translate(client ? "CLIENT_CAPTION" : "DESK_CAPTION");
    // An empty translation falls back to a fixed English caption for the role.
    wsl::set_window_text(window, caption.empty() ? (client ? "QOR Glint Client" : "QOR Glint Desk")
                                                 : xstd::wide_to_utf8(caption));
}

std::vector<std::string> language_menu_entries(const std::vector<std::string>& configured) {
    std::vector<std::string> entries;
    for (const std::string& name : configured) {
        // "-" is kept for every occurrence, so separators stay even next to names that were
        // dropped.
        if (name == "-" || ui::program_language_texts().has_language(name)) entries.push_back(name);
    }
    return entries;
}

bool switch_language(wsl::hwnd window, const std::vector<std::string>& entries, int index,
                     const language_switch_effects& effects) {
    if (index < 0 || index >= static_cast<int>(entries.size()) ||
        entries[static_cast<std::size_t>(index)] == "-") {
        // effects.log is called without a check, so it has to be set; only refresh may be empty.
        effects.log("invalid lang change ID");
        return false;
    }
    const std::string& name = entries[static_cast<std::size_t>(index)];
    effects.log("Changing language to " + name);
    ui::program_language_texts().set_current_language(name);
    apply_view_texts(window, "generic");
    effects.log("updating visual look");
    if (effects.refresh) effects.refresh();
    effects.log("done");
    return true;
}

}  // namespace qor
