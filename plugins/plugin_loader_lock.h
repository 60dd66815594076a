#pragma once
// The lock that serialises the plugin host's process-wide state: the map of
// unpacked plugins and the loading of plugin libraries. Recursive, so that
// a holder may call functions that take it again.

#include <mutex>

namespace qor {

std::recursive_mutex& plugin_loader_lock();

}  // namespace qor
