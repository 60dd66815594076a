/*
 * Sets and kills window timers in the calling thread's timer list, after checking that the window
 * exists and belongs to the caller; setting restarts the period from now.
 */
#include "platform/wsl/timer.h"

#include "core/format.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/queue_registry.h"
#include "platform/wsl/window_call.h"

namespace wsl {

bool set_timer(hwnd window, std::uintptr_t id, std::uint32_t period_ms) {
    if (!detail::owned_by_caller(window, "set_timer")) return false;
    detail::current_queue()->timers().set(window, id, period_ms, detail::timer_list::clock::now());
    return true;
}

bool kill_timer(hwnd window, std::uintptr_t id) {
    if (!detail::owned_by_caller(window, "kill_timer")) return false;
    // A missing timer fails only here; set_timer creates one instead.
    if (detail::current_queue()->timers().kill(window, id)) return true;
    set_last_error(mirn::format("kill_timer: window %1% has no timer %2%") % window % id);
    return false;
}

}  // namespace wsl
