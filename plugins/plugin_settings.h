#pragma once
// The user's record of saved plugin packages: in the settings section
// "Plugins" (without the settings folder), one value per entry key holding
// the package's description, "path_package" included, as a packet-encoded
// string map.

#include <string>

#include "core/string_map_packet.h"

namespace qor {

// Stores `description` under `key`. Throws package_error when the encoded
// record is longer than the settings store keeps.
void record_plugin_settings(const std::string& key, const mirn::string_map& description);

// The description recorded under `key`; empty when there is none or the
// value cannot be read as a string map.
mirn::string_map recorded_plugin_settings(const std::string& key);

}  // namespace qor
