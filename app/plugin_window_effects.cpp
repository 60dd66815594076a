/*
 * Routes each queued window command on the GUI thread. apply first registers the current main
 * window's plugin buttons with skin_ and lets skin_ claim skin commands. It then sends menu
 * commands to menus_, docks to docks_, and button visibility and the video dock commands to the
 * main window. The plugin_buttons table serves both the registering step and update_button.
 */
#include "app/plugin_window_effects.h"

#include <string_view>

#include "platform/wsl/wsl.h"

namespace qor {
namespace {

// The main window's plugin buttons: the name "update-gui-itm" gives, the
// plugin that owns the button, the control.
struct plugin_button {
    std::string_view name;
    std::string_view plugin;
    int control_id;
};
// Each entry maps an "update-gui-itm" name to the plugin that owns the button and to the button's
// control id in the main window.
constexpr plugin_button plugin_buttons[] = {{"IDC_DESKTOP", "desktop", 1009},
                                            {"IDC_VIDEO", "video", 1015},
                                            {"IDC_AUDIO", "audio", 1014},
                                            {"IDC_FILE_TRANSFER", "file_transfer", 1013}};

}  // namespace

void plugin_window_effects::apply(const window_command& command, wsl::hwnd main_window) {
    // buttons_of_ starts at 0, so the first command registers the buttons; a new main window
    // handle registers them again.
    if (buttons_of_ != main_window) register_plugin_buttons(main_window);
    if (skin_.apply(command)) return;
    if (command.name == "append-menu") {
        menus_.append(command.path, command.text, command.flags, command.id);
    } else if (command.name == "update-menu-id") {
        menus_.update(command.path, command.id, command.flags);
    } else if (command.name == "update-menu-itm") {
        // A path and text that find_item cannot match are skipped without a log.
        if (const auto id = menus_.find_item(command.path, command.text))
            menus_.update(command.path, *id, command.flags);
    } else if (command.name == "remove-menu") {
        // An empty string means the item was removed.
        const std::string refused = menus_.remove(command.path);
        if (!refused.empty())
            log_("remove-menu \"" + command.path + "\" of plugin " + command.caller + " refused: " + refused);
    } else if (command.name == "update-gui-itm") {
        update_button(command, main_window);
    } else if (command.name == "allocate-bottom-dock") {
        allocate_dock(command, main_window);
    } else if ((command.name == "start-dock" || command.name == "end-dock") && command.text == "video") {
        const int id = command.name == "start-dock" ? start_dock_command : end_dock_command;
        // Posted, not sent, so the main window handles it after apply returns.
        wsl::post_message(main_window, wsl::WM_COMMAND, static_cast<wsl::wparam>(id), 0);
    }
}

void plugin_window_effects::register_plugin_buttons(wsl::hwnd main_window) {
    for (const plugin_button& button : plugin_buttons) {
        const std::string plugin(button.plugin);
        // A missing control is forgotten, so that plugin's "plugin-active" is then skipped
        // silently.
        if (const wsl::hwnd control = wsl::get_dlg_item(main_window, button.control_id); control != 0) {
            skin_.set_plugin_button(plugin, control);
        } else {
            skin_.forget_plugin_button(plugin);
        }
    }
    buttons_of_ = main_window;
}

void plugin_window_effects::allocate_dock(const window_command& command, wsl::hwnd main_window) {
    if (!wsl::is_window(command.skin.window)) {
        log_("allocate-bottom-dock of plugin " + command.caller + " ignored: window " +
             std::to_string(command.skin.window) + " does not exist");
        return;
    }
    // Each allocation lays out all docks again.
    docks_.allocate(command.caller, command.skin.window, command.height);
    if (!docks_.lay_out(main_window)) log_("bottom docks not laid out: the main window has no dock area");
}

void plugin_window_effects::update_button(const window_command& command, wsl::hwnd main_window) {
    // The mask says which bits the value carries. With mask 0x10000000, a value of 0 hides the
    // button and 0x10000000 shows it without activating it. Without that bit in the mask nothing
    // changes.
    if ((command.mask & visible_bit) == 0) return;
    for (const plugin_button& button : plugin_buttons) {
        // An unknown name matches no entry and does nothing.
        if (button.name != command.text) continue;
        const wsl::hwnd control = wsl::get_dlg_item(main_window, button.control_id);
        if (control == 0) return;
        wsl::show_window(control, (command.value & visible_bit) != 0 ? wsl::SW_SHOWNA : wsl::SW_HIDE);
        return;
    }
}

}  // namespace qor
