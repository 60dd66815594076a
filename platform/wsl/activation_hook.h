#pragma once
// The per-thread activation hook: called with every window the thread
// creates, once WM_CREATE has succeeded and before the window is shown (the
// skinned-window layer hooks dialogs this way). One hook per thread;
// installing returns the previous one, which the new hook should call first
// to keep the chain.

#include <functional>

#include "platform/wsl/types.h"

namespace wsl {

using activation_hook = std::function<void(hwnd)>;

// An empty hook removes the current one. Returns the hook it replaced.
activation_hook set_activation_hook(activation_hook hook);

// Calls the calling thread's hook, if any, with a window it has just created.
void run_activation_hook(hwnd window);

}  // namespace wsl
