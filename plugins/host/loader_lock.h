#pragma once
// The plugin loader lock: the process-wide recursive lock that serialises
// loading plugin libraries with the map of unpacked plugins. Declared here
// as the package layer declares it; the package layer defines it, and
// loader_lock_stand_in.cpp does while that layer is not part of the build.

#include <mutex>

namespace qor {

std::recursive_mutex& plugin_loader_lock();

}  // namespace qor
