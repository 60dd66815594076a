#pragma once
// The way library threads reach the session: the sinks and the channel
// factory hold the gate, not the session. Once the session closes the gate,
// their calls do nothing; closing waits for calls that are under way.

#include <shared_mutex>

namespace qor {

class session_controller;

class session_gate {
public:
    explicit session_gate(session_controller& session) : session_(&session) {}

    // Runs `action` with the session while it is open; returns whether it ran.
    template <class Action>
    bool visit(Action&& action) {
        std::shared_lock guard(lock_);
        if (session_ == nullptr) return false;
        action(*session_);
        return true;
    }
    // Never called with the library lock held.
    void close() {
        std::unique_lock guard(lock_);
        session_ = nullptr;
    }

private:
    std::shared_mutex lock_;
    session_controller* session_;  // guarded by lock_
};

}  // namespace qor
