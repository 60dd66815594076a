#pragma once
// The window timers of one thread. A timer that is due yields one WM_TIMER
// when its thread asks for a message and nothing else is waiting; however
// many periods have passed, it then becomes due one period later.
// Owned by the queue's thread: no lock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/wsl/message_filter.h"
#include "platform/wsl/types.h"

namespace wsl::detail {

class timer_list {
public:
    using clock = std::chrono::steady_clock;

    // Starts timer (window, id), or restarts it with the new period.
    void set(hwnd window, std::uintptr_t id, std::uint32_t period_ms, clock::time_point now);
    bool kill(hwnd window, std::uintptr_t id);
    void kill_all(hwnd window);

    // The WM_TIMER of the timer due longest ago that matches `filter`; with
    // `remove` it is rescheduled, otherwise it stays due.
    std::optional<msg> take_due(const message_filter& filter, bool remove, clock::time_point now);
    // When the next timer matching `filter` falls due.
    std::optional<clock::time_point> next_due(const message_filter& filter) const;

private:
    struct timer {
        hwnd window;
        std::uintptr_t id;
        std::chrono::milliseconds period;
        clock::time_point due;
    };
    std::vector<timer> timers_;
};

}  // namespace wsl::detail
