#include "core/library_lock.h"

#include <mutex>

namespace mirn {
namespace {

// Never destroyed: library threads may still take it while the process ends.
std::recursive_mutex& library_mutex() {
    static auto* m = new std::recursive_mutex;
    return *m;
}

}  // namespace

void library_lock_enter() { library_mutex().lock(); }

void library_lock_leave() { library_mutex().unlock(); }

void detail::init_library_lock() { library_mutex(); }

}  // namespace mirn
