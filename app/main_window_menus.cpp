/*
 * Builds the main window's menus as ui::menu values: the language menu from the configured
 * entries, the advanced and application menus, the chat view and send button menus, and the
 * additions to the system menu. The application menu and the system menu additions take a language
 * menu that is already built, so one menu can be passed to both.
 */
#include "app/main_window_menus.h"

#include <algorithm>

#include "app/chat_window.h"
#include "core/utf.h"
#include "ui/dialogs/message_box_dialog.h"
#include "ui/language.h"

namespace qor {

ui::menu build_language_menu(const std::vector<std::string>& entries, const std::string& current) {
    ui::menu languages;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i];
        if (name == "-") {
            languages.add_separator();
            continue;
        }
        // Only the first occurrence of a name gets an item; a later duplicate is skipped but still
        // uses its index, so ids match entry positions, e.g. {"en", "-", "en", "de"} gives en 230
        // and de 233.
        if (std::find(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(i), name) !=
            entries.begin() + static_cast<std::ptrdiff_t>(i))
            continue;
        std::string text = xstd::wide_to_utf8(ui::program_language_texts().language_value("NATIVE", name));
        if (text.empty()) text = name;
        languages.add_item(static_cast<std::uintptr_t>(language_menu_first_id) + i, text, name == current);
    }
    return languages;
}

ui::menu build_advanced_menu() {
    ui::menu advanced;
    // Each add call returns the menu, so the items chain in the order they appear.
    advanced.add_item(menu_command::normal_priority, "Set Normal Priority")
        .add_item(menu_command::high_priority, "Set High Priority")
        .add_separator()
        .add_item(menu_command::enable_debug_log, "Enable Debug Log");
    return advanced;
}

ui::menu build_application_menu(const ui::menu& languages, bool client) {
    ui::menu application;
    application.add_item(menu_command::log, "Log")
        .add_separator()
        .add_sub_menu("Language", languages)
        .add_sub_menu("Advanced", build_advanced_menu());
    // The touch pad item comes after the Advanced submenu and before the last separator, only for
    // the client role.
    if (client) application.add_item(menu_command::show_touch_pad, "Show Touch Pad");
    application.add_separator().add_item(menu_command::settings, "Settings");
    return application;
}

ui::menu build_chat_view_menu() {
    ui::menu chat;
    chat.add_item(chat_command::clear, ui::language_text_or_key("CLEAR"))
        .add_item(chat_command::copy, ui::language_text_or_key("COPY"));
    return chat;
}

ui::menu build_send_button_menu(bool client, bool old_peer) {
    ui::menu send;
    if (!client && !old_peer) send.add_item(chat_command::proxy_log, ui::language_text_or_key("PROXY_LOG"));
    return send;
}

ui::menu build_system_menu_additions(const ui::menu& languages) {
    ui::menu additions;
    additions.add_separator()
        .add_sub_menu("Language", languages)
        .add_separator()
        .add_item(menu_command::settings, "Settings");
    return additions;
}

}  // namespace qor
