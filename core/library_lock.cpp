#include "core/library_lock.h"

#include <mutex>

namespace mirn {
namespace {

// Never destroyed: library threads may still take it while the process ends.
std::recursive_mutex& library_mutex() {
    static auto* m = new std::recursive_mutex;
    return *m;
}

// How often the calling thread has entered the lock without leaving it.
thread_local int entered_here = 0;

}  // namespace

void library_lock_enter() {
    library_mutex().lock();
    ++entered_here;
}

void library_lock_leave() {
    --entered_here;
    library_mutex().unlock();
}

bool library_lock_held_here() { return entered_here > 0; }

void detail::init_library_lock() { library_mutex(); }

}  // namespace mirn
