#pragma once
// The plugins' commands that skin their own windows and controls, read on
// the plugin's thread: "skin-data", "skin-language", "skin-window", "skin-repaint", "skin-enable",
// "skin-static", "skin-set-xform", "skin-button", "skin-button-image",
// "skin-button-tip", "rgn-window", "plugin-active" and "skin-thread". The
// GUI thread applies them (plugin_skin_effects), except "skin-thread" for
// the calling thread: the dialog hook belongs to the thread it skins, so it
// is installed or removed here at once.

#include <string>

#include "app/plugin_window_commands.h"
#include "core/packet.h"

namespace qor {

bool is_skin_command(const std::string& name);

// Reads the arguments of `command.name` into `command.skin`. True when the
// command is to be queued for the GUI thread, false when it is done.
// Throws mirn::exception when a required argument is missing.
bool read_skin_command(window_command& command, mirn::packet& args);

}  // namespace qor
