/*
 * Tracks for each thread its focused window and its active top-level window in a map guarded by a
 * mutex, plus one foreground window for the process. set_focus first activates the target's
 * top-level window when needed, then sends WM_KILLFOCUS to the old focus, records the new one and
 * sends WM_SETFOCUS; activate sends WM_NCACTIVATE and WM_ACTIVATE to the window losing and the one
 * gaining activation. The state is read again after sends, because receivers may change focus or
 * activation themselves. forget_window clears a window from every slot.
 */
#include "platform/wsl/focus.h"

#include <mutex>
#include <unordered_map>

#include "core/format.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/send.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_call.h"

namespace wsl {
namespace {

struct thread_focus {
    hwnd focus = 0;
    hwnd active = 0;
};

class focus_state {
public:
    // Never destroyed: windows may go after the static objects.
    static focus_state& instance() {
        static auto* state = new focus_state;
        return *state;
    }
    thread_focus of(thread_id thread) {
        std::lock_guard guard(mutex_);
        // Returns a copy, and a thread not seen before gets an empty entry, so the answer is 0 for
        // both.
        return threads_[thread];
    }
    void set_focus(thread_id thread, hwnd window) {
        std::lock_guard guard(mutex_);
        threads_[thread].focus = window;
    }
    void set_active(thread_id thread, hwnd window) {
        std::lock_guard guard(mutex_);
        threads_[thread].active = window;
        // Clearing the active window leaves the foreground unchanged.
        if (window != 0) foreground_ = window;
    }
    hwnd foreground() {
        std::lock_guard guard(mutex_);
        return foreground_;
    }
    void forget(hwnd window) {
        std::lock_guard guard(mutex_);
        for (auto& [thread, state] : threads_) {
            if (state.focus == window) state.focus = 0;
            if (state.active == window) state.active = 0;
        }
        if (foreground_ == window) foreground_ = 0;
    }

private:
    std::mutex mutex_;
    std::unordered_map<thread_id, thread_focus> threads_;  // guarded by mutex_
    hwnd foreground_ = 0;                                 // guarded by mutex_
};

}  // namespace

hwnd set_focus(hwnd window) {
    if (window != 0 && !detail::owned_by_caller(window, "set_focus")) return 0;
    const thread_id thread = current_thread_id();
    auto& state = focus_state::instance();
    const hwnd old = state.of(thread).focus;
    // Setting the window that already has the focus sends no messages.
    if (old == window) return old;
    if (window != 0) {
        const hwnd top = get_ancestor_top_level(window);
        if (state.of(thread).active != top) detail::activate(top, WA_ACTIVE);
        if (state.of(thread).focus == window) return old;  // activation gave it the focus
    }
    // Read again because activating the top-level window may have moved the focus.
    const hwnd losing = state.of(thread).focus;
    // is_window skips a window that is no longer valid; WM_KILLFOCUS carries the window gaining
    // the focus, WM_SETFOCUS the one losing it.
    if (losing != 0 && is_window(losing)) send_message(losing, WM_KILLFOCUS, window, 0);
    state.set_focus(thread, window);
    if (window != 0 && is_window(window)) send_message(window, WM_SETFOCUS, losing, 0);
    return old;
}

hwnd get_focus() { return focus_state::instance().of(current_thread_id()).focus; }

hwnd focus_of_thread(thread_id thread) { return focus_state::instance().of(thread).focus; }

hwnd set_active_window(hwnd window) {
    if (window != 0 && !detail::owned_by_caller(window, "set_active_window")) return 0;
    return detail::activate(window, WA_ACTIVE);
}

hwnd get_active_window() { return focus_state::instance().of(current_thread_id()).active; }

bool set_foreground_window(hwnd window) {
    const hwnd top = get_ancestor_top_level(window);
    if (top == 0) {
        set_last_error(mirn::format("set_foreground_window: there is no window %1%") % window);
        return false;
    }
    // A window of the calling thread is activated directly; otherwise its own thread is asked to
    // do it, and true is returned whatever it answers.
    if (window_thread(top) == current_thread_id()) {
        detail::activate(top, WA_ACTIVE);
        return true;
    }
    send_message(top, detail::activate_request, WA_ACTIVE, 0);
    return true;
}

hwnd get_foreground_window() { return focus_state::instance().foreground(); }

namespace detail {

hwnd activate(hwnd window, std::uint32_t how) {
    const thread_id thread = current_thread_id();
    auto& state = focus_state::instance();
    const hwnd top = window == 0 ? 0 : get_ancestor_top_level(window);
    const hwnd old = state.of(thread).active;
    // Activating the already active window sends nothing and only makes it the foreground window
    // again.
    if (old == top) {
        if (top != 0) state.set_active(thread, top);  // foreground again
        return old;
    }
    if (old != 0 && is_window(old)) {
        send_message(old, WM_NCACTIVATE, 0, 0);
        // The losing window is told which window becomes active, and the gaining window below is
        // told which one lost.
        send_message(old, WM_ACTIVATE, WA_INACTIVE, static_cast<lparam>(top));
    }
    state.set_active(thread, top);
    if (top != 0) {
        send_message(top, WM_NCACTIVATE, 1, 0);
        send_message(top, WM_ACTIVATE, how, static_cast<lparam>(old));
    }
    // The new window's WM_ACTIVATE normally took the focus; an inactive
    // window keeps none.
    const hwnd focus = state.of(thread).focus;
    // If the focus is still inside the window that lost activation, it is cleared, which sends
    // that window WM_KILLFOCUS.
    if (old != 0 && focus != 0 && is_within(focus, old)) set_focus(0);
    return old;
}

void forget_window(hwnd window) { focus_state::instance().forget(window); }

}  // namespace detail

}  // namespace wsl
