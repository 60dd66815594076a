#pragma once
// The per-user values of the program, in the settings store's folder "Glint"
// (key path "Software\ZELT\ZELT QOR Glint"), directly in that key.

#include <string>

namespace qor {

// Selects the program's settings folder; called once at start.
void select_settings_folder();

// The process priority wanted by the start action "priority" and the menu:
// session-only, "high" means high.
void write_running_priority(const std::string& value);
std::string read_running_priority();
bool high_priority_wanted();

// The packet-size fix ("0", "1" or "2"), session-only.
void write_mtu_fix(const std::string& value);
std::string read_mtu_fix();

// The further servers learnt from `server`, comma-separated, kept across runs.
void write_additional_servers(const std::string& server, const std::string& list);
std::string read_additional_servers(const std::string& server);

}  // namespace qor
