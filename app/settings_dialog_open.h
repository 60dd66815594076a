#pragma once
// Opening the settings dialog from the main window: what its general page
// shows is gathered from the window, the configuration, the log and the
// session's plugins, and the plugin libraries are reached through the
// session's plugin host.

#include <functional>
#include <string>

#include "platform/wsl/types.h"
#include "ui/menus/menu.h"

namespace qor {

class session_plugins;

struct settings_sources {
    wsl::hwnd main_window = 0;
    std::string server;        // the server's display name
    ui::menu languages;        // the main window's language menu
    bool debug_log = false;
    session_plugins* plugins = nullptr;  // none before the session exists
    std::function<void(const std::string&)> log;
};

// Runs the settings dialog modally over the main window and returns its
// result; while one is open a second request is refused (logged) with 2.
long open_settings_dialog(const settings_sources& sources);

// Cancels the open settings dialog, so that a program asked to close is not
// held by it; nothing when none is open. GUI thread.
void cancel_settings_dialog();

}  // namespace qor
