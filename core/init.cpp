/*
 * Runs the one-time start-up: a flag lets init succeed once, process-wide state is created in a
 * fixed order, then the steps registered by higher layers run in registration order.
 */
#include "core/init.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "core/clock.h"
#include "core/exception.h"
#include "core/library_lock.h"
#include "core/log.h"
#include "core/object.h"

namespace mirn {
namespace {
std::atomic<bool> g_initialized{false};

// Guarded by steps_lock().
std::vector<init_step>& init_steps() {
    static std::vector<init_step> steps;
    return steps;
}

std::mutex& steps_lock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

void add_init_step(init_step step) {
    std::lock_guard guard(steps_lock());
    if (g_initialized.load()) {
        throw exception("mirn::add_init_step", 20003, nullptr,
                        {"start-up steps must be registered before mirn::init"});
    }
    init_steps().push_back(step);
}

void init() {
    // The flag is set before any work, so a second or concurrent call throws even while the first
    // is still running or after it failed.
    if (g_initialized.exchange(true)) {
        throw exception("mirn::init", 20003, nullptr, {"mirn-rpt already initialized"});
    }
    // Process-wide state is created in this order: library lock, clock, log, object registry.
    detail::init_library_lock();
    detail::init_clock();
    log_file();
    detail::registered_object_count();
    std::vector<init_step> steps;
    {
        std::lock_guard guard(steps_lock());
        // Steps run on a copy, outside the lock, so a step that calls add_init_step gets code
        // 20003 instead of blocking on the lock it would already hold.
        steps = init_steps();
    }
    for (const init_step step : steps) step();
}

bool initialized() { return g_initialized.load(); }

}  // namespace mirn
