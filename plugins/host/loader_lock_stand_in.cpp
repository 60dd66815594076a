// The plugin loader lock for a build without the package layer, which
// otherwise defines it.
#include "plugins/host/loader_lock.h"

namespace qor {

std::recursive_mutex& plugin_loader_lock() {
    // Never destroyed: plugin threads may still load while the process ends.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

}  // namespace qor
