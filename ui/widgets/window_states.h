#pragma once
// The per-window state of a control class, by window. Windows may belong to
// any thread; each entry is used by its window's thread only, so the lock
// guards the map, not the entries (std::map keeps entries in place).

#include <map>
#include <mutex>

#include "platform/wsl/types.h"

namespace qor::ui {

template <class State>
class window_states {
public:
    State& of(wsl::hwnd window) {
        std::lock_guard guard(mutex_);
        return states_[window];
    }
    void forget(wsl::hwnd window) {
        std::lock_guard guard(mutex_);
        states_.erase(window);
    }

private:
    std::mutex mutex_;
    std::map<wsl::hwnd, State> states_;  // guarded by mutex_
};

}  // namespace qor::ui
