#include "platform/wsl/backend.h"

#include <mutex>
#include <utility>

#include "platform/wsl/headless_backend.h"

namespace wsl {
namespace {

struct backend_slot {
    std::mutex mutex;
    std::shared_ptr<backend> installed = std::make_shared<headless_backend>();  // guarded by mutex
};

// Never destroyed: windows may be destroyed after the static objects are gone.
backend_slot& slot() {
    static auto* instance = new backend_slot;
    return *instance;
}

}  // namespace

std::shared_ptr<backend> current_backend() {
    std::lock_guard guard(slot().mutex);
    return slot().installed;
}

void install_backend(std::shared_ptr<backend> replacement) {
    if (!replacement) replacement = std::make_shared<headless_backend>();
    std::lock_guard guard(slot().mutex);
    slot().installed = std::move(replacement);
}

}  // namespace wsl
