/*
 * Runs a watchdog thread that samples how long the GUI thread has gone without calling beat. On
 * each pass it acts on the verdict of watchdog_decision and then waits check_every_ms or until the
 * destructor sets stopping_. The heartbeat and the stop flag share one mutex.
 */
#include "app/gui_watchdog.h"

#include <chrono>

#include "core/clock.h"

namespace qor {

watchdog_action watchdog_decision(std::uint32_t silent_ms, const watchdog_timing& timing) {
    // Kill is tested first, so a silence past both limits kills at once. With the defaults, 30000
    // ms kills, 22000 ms asks to close, and 19999 ms does nothing because the tests are strictly
    // greater.
    if (silent_ms > timing.kill_after_ms) return watchdog_action::kill;
    if (silent_ms > timing.close_after_ms) return watchdog_action::request_close;
    return watchdog_action::none;
}

gui_watchdog::gui_watchdog(watchdog_actions actions, watchdog_timing timing)
    : mirn::thread(false, "GUI watchdog"),
      actions_(std::move(actions)),
      timing_(timing),
      heartbeat_(mirn::tick_count()) {
    detach();
}

gui_watchdog::~gui_watchdog() {
    {
        std::lock_guard guard(lock_);
        // The flag is set under the lock before the notify, so the wait's predicate in run cannot
        // miss it.
        stopping_ = true;
    }
    wake_.notify_all();
    synchronize();
}

void gui_watchdog::beat() {
    std::lock_guard guard(lock_);
    heartbeat_ = mirn::tick_count();
}

std::uint32_t gui_watchdog::silent_ms() const {
    std::lock_guard guard(lock_);
    // Unsigned subtraction stays right across the tick counter's wrap-around.
    return mirn::tick_count() - heartbeat_;
}

void gui_watchdog::run() {
    for (;;) {
        // The thread checks at once and then every check_every_ms. With 5000 ms, a close request
        // comes somewhere between 20 and 25 s of silence and is repeated on each pass while the
        // silence lasts.
        switch (watchdog_decision(silent_ms(), timing_)) {
        case watchdog_action::kill:
            if (actions_.kill) actions_.kill();
            break;
        case watchdog_action::request_close:
            if (actions_.request_close) actions_.request_close();
            break;
        case watchdog_action::none:
            break;
        }
        std::unique_lock guard(lock_);
        // The predicate makes wait_for return true only when stopping_ is set, which ends run. A
        // timeout returns false and starts the next check.
        if (wake_.wait_for(guard, std::chrono::milliseconds(timing_.check_every_ms),
                           [this] { return stopping_; })) {
            return;
        }
    }
}

}  // namespace qor
