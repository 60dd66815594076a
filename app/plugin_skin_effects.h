#pragma once
// Applies the plugins' skin commands (plugin_skin_commands) on the GUI
// thread with the skin layer: frames, skinned buttons and statics, texture
// regions. A window handle from a plugin must name a live window; what
// cannot be done is logged with the reason and changes nothing.

#include <functional>
#include <map>
#include <string>

#include "app/plugin_window_commands.h"
#include "platform/wsl/types.h"

namespace qor {

class plugin_skin_effects {
public:
    // The texture a plugin's button shows while the plugin is active.
    static constexpr int active_texture = 105;

    explicit plugin_skin_effects(std::function<void(const std::string&)> log) : log_(std::move(log)) {}

    // The toolbar button of a plugin ("plugin-active" changes its image).
    void set_plugin_button(const std::string& plugin, wsl::hwnd button);
    void forget_plugin_button(const std::string& plugin);

    // False when `command` is not a skin command.
    bool apply(const window_command& command);

private:
    void apply_to_window(const window_command& command);
    void skin_window(const window_command& command);
    void skin_button(const window_command& command);
    void plugin_active(const window_command& command);
    void refuse(const window_command& command, const std::string& reason);

    const std::function<void(const std::string&)> log_;
    std::map<std::string, wsl::hwnd> buttons_;  // plugin name -> its button
};

}  // namespace qor
