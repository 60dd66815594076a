#pragma once
// The command strings with which a plugin drives the host (host_command):
// the packet's first string names the command, the arguments follow in pop
// order. An unknown command does nothing and gives 0; so does a malformed
// packet (every error is caught).

#include <string>

namespace qor {

class plugin_host;

// Commands that deliver further commands ("reflect-command",
// "plugin-command") nest at most this deep on one thread; a deeper one is
// refused with a log line and gives 0.
inline constexpr int max_command_nesting = 8;

// Runs the command in `packet` on behalf of plugin `caller`, on the calling
// thread, and returns its result.
int run_plugin_command(plugin_host& host, const std::string& caller, std::string packet);

}  // namespace qor
