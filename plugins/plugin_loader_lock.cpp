#include "plugins/plugin_loader_lock.h"

namespace qor {

// A function-local static is created once, on first use, and every caller gets the same mutex.
std::recursive_mutex& plugin_loader_lock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace qor
