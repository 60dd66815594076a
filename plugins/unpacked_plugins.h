#pragma once
// The process-wide map of unpacked plugins, entry key -> plugin_extracted.
// Its entries live until the process ends (or forget_unpacked_plugins);
// every function takes plugin_loader_lock.

#include <memory>
#include <string>

namespace qor {

class plugin_extracted;

// The unpacked plugin of `key`, or null.
std::shared_ptr<const plugin_extracted> find_unpacked_plugin(const std::string& key);

// Enters `plugin` under its key unless the key holds one already; returns
// the plugin the map holds for the key afterwards.
std::shared_ptr<const plugin_extracted> keep_unpacked_plugin(
    std::shared_ptr<const plugin_extracted> plugin);

// Drops the map's references, so each plugin's files go with the last
// other holder: at the program's end, and in tests.
void forget_unpacked_plugins();

}  // namespace qor
