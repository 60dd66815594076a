/*
 * Keeps a thread's timers in an unsorted vector, one entry per window and id pair; take_due and
 * next_due scan all of it, against the time their caller passes in.
 */
#include "platform/wsl/timer_list.h"

#include <algorithm>

#include "core/clock.h"
#include "platform/wsl/constants.h"

namespace wsl::detail {

void timer_list::set(hwnd window, std::uintptr_t id, std::uint32_t period_ms,
                     clock::time_point now) {
    // E.g. a period of 1 ms becomes USER_TIMER_MINIMUM.
    const auto period =
        std::chrono::milliseconds(std::clamp(period_ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    for (timer& existing : timers_) {
        if (existing.window == window && existing.id == id) {
            existing.period = period;
            existing.due = now + period;
            return;
        }
    }
    timers_.push_back({window, id, period, now + period});
}

bool timer_list::kill(hwnd window, std::uintptr_t id) {
    const auto found = std::find_if(timers_.begin(), timers_.end(), [&](const timer& t) {
        return t.window == window && t.id == id;
    });
    if (found == timers_.end()) return false;
    timers_.erase(found);
    return true;
}

void timer_list::kill_all(hwnd window) {
    std::erase_if(timers_, [&](const timer& t) { return t.window == window; });
}

std::optional<msg> timer_list::take_due(const message_filter& filter, bool remove,
                                        clock::time_point now) {
    timer* earliest = nullptr;
    for (timer& candidate : timers_) {
        if (candidate.due > now || !filter.matches(candidate.window, WM_TIMER)) continue;
        // Ties go to the earlier entry, since only a strictly earlier due replaces the pick.
        if (!earliest || candidate.due < earliest->due) earliest = &candidate;
    }
    if (!earliest) return std::nullopt;
    const msg tick{earliest->window, WM_TIMER, earliest->id, 0, mirn::tick_count()};
    // Rescheduled from now, not from the old due time, so missed periods collapse: with 100 ms due
    // at 0 and taken at 350, it next falls due at 450.
    if (remove) earliest->due = now + earliest->period;
    return tick;
}

std::optional<timer_list::clock::time_point> timer_list::next_due(
    const message_filter& filter) const {
    std::optional<clock::time_point> next;
    for (const timer& candidate : timers_) {
        if (!filter.matches(candidate.window, WM_TIMER)) continue;
        // Overdue timers count too, so the result may already be past; none when no timer matches.
        if (!next || candidate.due < *next) next = candidate.due;
    }
    return next;
}

}  // namespace wsl::detail
