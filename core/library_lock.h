#pragma once
// The library lock: the one process-wide re-entrant lock that serialises
// channel, transport, socket-poller and scheduler state. The thread that
// holds it may take it again; every enter needs its leave.

namespace mirn {

void library_lock_enter();
void library_lock_leave();
// Whether the calling thread holds the library lock: a thread that does must
// not wait for another thread that needs it.
bool library_lock_held_here();

// Holds the library lock for the life of the scope.
class library_guard {
public:
    library_guard() { library_lock_enter(); }
    ~library_guard() { library_lock_leave(); }

    library_guard(const library_guard&) = delete;
    library_guard& operator=(const library_guard&) = delete;
};

namespace detail {
// Creates the lock; called first by mirn::init.
void init_library_lock();
}  // namespace detail

}  // namespace mirn
