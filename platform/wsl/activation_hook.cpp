#include "platform/wsl/activation_hook.h"

#include <utility>

namespace wsl {
namespace {
thread_local activation_hook t_hook;  // owned by its thread
}  // namespace

activation_hook set_activation_hook(activation_hook hook) {
    return std::exchange(t_hook, std::move(hook));
}

void run_activation_hook(hwnd window) {
    // A copy, so that a hook that replaces itself is not destroyed while it runs.
    const activation_hook hook = t_hook;
    if (hook) hook(window);
}

}  // namespace wsl
