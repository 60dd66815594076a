#pragma once
// Applies the plugins' window commands (plugin_window_commands) on the GUI
// thread: menus go into the plugin menus, which the program's settings menu
// shows; "update-gui-itm" shows or hides a plugin button of the main
// window; "start-dock" and "end-dock" of "video" become the main window's
// commands 1086 and 1085; the skin commands go to plugin_skin_effects.
// What cannot be done is logged with the reason.

#include <functional>
#include <string>

#include "app/bottom_docks.h"
#include "app/plugin_menus.h"
#include "app/plugin_skin_effects.h"
#include "app/plugin_window_commands.h"
#include "platform/wsl/types.h"

namespace qor {

class plugin_window_effects {
public:
    // The bit of "update-gui-itm"'s mask and value that shows a button.
    static constexpr std::uint32_t visible_bit = 0x10000000;
    static constexpr int start_dock_command = 1086;
    static constexpr int end_dock_command = 1085;

    plugin_window_effects(std::function<void(const std::string&)> log, dock_hooks hooks)
        : log_(log), skin_(log), docks_(std::move(hooks)) {}

    void apply(const window_command& command, wsl::hwnd main_window);
    const plugin_menus& menus() const { return menus_; }
    plugin_skin_effects& skin() { return skin_; }
    bottom_docks& docks() { return docks_; }

private:
    // The main window's plugin buttons become the plugins' buttons for
    // "plugin-active".
    void register_plugin_buttons(wsl::hwnd main_window);
    void update_button(const window_command& command, wsl::hwnd main_window);
    void allocate_dock(const window_command& command, wsl::hwnd main_window);

    const std::function<void(const std::string&)> log_;
    wsl::hwnd buttons_of_ = 0;  // the main window whose buttons are registered
    plugin_menus menus_;
    plugin_skin_effects skin_;  // the skin commands
    bottom_docks docks_;
};

}  // namespace qor
