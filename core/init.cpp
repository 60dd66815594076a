#include "core/init.h"

#include <atomic>

#include "core/clock.h"
#include "core/exception.h"
#include "core/log.h"
#include "core/object.h"

namespace mirn {
namespace {
std::atomic<bool> g_initialized{false};
}

void init() {
    if (g_initialized.exchange(true)) {
        throw exception("mirn::init", 20003, nullptr, {"mirn-rpt already initialized"});
    }
    // Process-wide state is created in this order: clock, log, object registry.
    detail::init_clock();
    log_file();
    detail::registered_object_count();
}

bool initialized() { return g_initialized.load(); }

}  // namespace mirn
