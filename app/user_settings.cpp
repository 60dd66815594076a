/*
 * Reads and writes the program's per-user values through the settings store, all in the
 * empty-named section, so each value lives directly in the program's settings key.
 */
#include "app/user_settings.h"

#include "core/settings.h"

namespace qor {
namespace {

constexpr const char* own_section = "";

// Each server gets its own value name; for example, "relay1" is stored under
// "additional_srv_relay1".
std::string additional_servers_name(const std::string& server) {
    return "additional_srv_" + server;
}

}  // namespace

void select_settings_folder() { mirn::set_settings_folder("Glint"); }

void write_running_priority(const std::string& value) {
    // The trailing true is passed only for the two values the header calls session-only; the
    // server lists leave it out.
    mirn::write_setting(own_section, "running_priority", value, true);
}

std::string read_running_priority() { return mirn::read_setting(own_section, "running_priority"); }

// Any value other than exactly "high", including an empty one, gives false.
bool high_priority_wanted() { return read_running_priority() == "high"; }

void write_mtu_fix(const std::string& value) {
    mirn::write_setting(own_section, "mtu_fix_v", value, true);
}

std::string read_mtu_fix() { return mirn::read_setting(own_section, "mtu_fix_v"); }

void write_additional_servers(const std::string& server, const std::string& list) {
    mirn::write_setting(own_section, additional_servers_name(server), list);
}

std::string read_additional_servers(const std::string& server) {
    return mirn::read_setting(own_section, additional_servers_name(server));
}

}  // namespace qor
