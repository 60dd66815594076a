#pragma once
// The state of each window of one control class, by window: made when the
// control first needs it, dropped at WM_NCDESTROY. The map's lock is held
// only while a state is looked up, added or removed; a state itself is used
// by its window's thread alone.

#include <map>
#include <memory>
#include <mutex>

#include "platform/wsl/types.h"

namespace qor::ui {

template <class State>
class control_state {
public:
    // The window's state, made when it has none.
    State& of(wsl::hwnd window) {
        std::lock_guard guard(lock_);
        std::unique_ptr<State>& state = states_[window];
        if (!state) state = std::make_unique<State>();
        return *state;
    }
    // Null when the window has no state.
    State* find(wsl::hwnd window) {
        std::lock_guard guard(lock_);
        const auto found = states_.find(window);
        return found == states_.end() ? nullptr : found->second.get();
    }
    void forget(wsl::hwnd window) {
        std::lock_guard guard(lock_);
        states_.erase(window);
    }

private:
    std::mutex lock_;  // guards states_
    std::map<wsl::hwnd, std::unique_ptr<State>> states_;
};

}  // namespace qor::ui
