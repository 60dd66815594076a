/*
 * Applies show commands and answers visibility, minimised, maximised and enabled queries, keeping
 * all of that state in each window's style bits in the window table. show_window turns a command
 * into a visibility plus bits to set and clear. When visibility flips, it sends WM_SHOWWINDOW
 * before changing the style, then tells the backend, repaints and activates, in that order.
 * enable_window changes WS_DISABLED under the table's mutex and sends WM_ENABLE only after the
 * mutex is released.
 */
#include "platform/wsl/window_show.h"

#include <cstdint>
#include <optional>

#include "core/format.h"
#include "platform/wsl/backend.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_call.h"
#include "platform/wsl/window_table.h"

namespace wsl {

using detail::window_record;
using detail::window_table;

namespace {

// One show command's effect: whether the window ends up visible, and which of WS_MINIMIZE and
// WS_MAXIMIZE it sets or clears; WS_VISIBLE itself is derived from `visible` by show_window.
struct show_change {
    bool visible;
    std::uint32_t set;    // state bits the command sets
    std::uint32_t clear;  // state bits it clears
};

std::optional<show_change> change_for(int command) {
    switch (command) {
        case SW_HIDE: return show_change{false, 0, 0};
        case SW_SHOWNORMAL:
        case SW_RESTORE: return show_change{true, 0, WS_MINIMIZE | WS_MAXIMIZE};
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        // Minimising sets WS_MINIMIZE but leaves WS_MAXIMIZE, so a maximised window that is
        // minimised still answers true to is_zoomed until it is restored.
        case SW_SHOWMINNOACTIVE: return show_change{true, WS_MINIMIZE, 0};
        case SW_SHOWMAXIMIZED: return show_change{true, WS_MAXIMIZE, WS_MINIMIZE};
        case SW_SHOWNOACTIVATE:
        case SW_SHOW:
        case SW_SHOWNA:
        case SW_SHOWDEFAULT: return show_change{true, 0, 0};
        default: return std::nullopt;
    }
}

// 0 for a missing window, so is_iconic and is_zoomed answer false for it.
std::uint32_t style_of(hwnd window) {
    std::uint32_t style = 0;
    window_table::instance().with(window, [&](window_record& r) { style = r.style; });
    return style;
}

// Clear is applied before set, so a bit named in both ends up set.
void change_style(hwnd window, std::uint32_t set, std::uint32_t clear) {
    window_table::instance().with(window,
                                  [&](window_record& r) { r.style = (r.style & ~clear) | set; });
}

// A window that appears is painted whole; a child that goes leaves a hole
// in its parent.
void repaint_for_visibility(hwnd window, bool visible) {
    if (visible) {
        redraw_window(window, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        return;
    }
    // Hiding a top-level window invalidates nothing here; only a child leaves an area its parent
    // must repaint.
    rect area;
    hwnd parent = 0;
    bool child = false;
    window_table::instance().with(window, [&](window_record& r) {
        area = r.window_rect;
        parent = r.parent;
        child = r.is_child();
    });
    // The area is a child's window_rect, which is already in its parent's client coordinates.
    if (child) invalidate_rect(parent, &area, true);
}

// Showing a top-level window activates it, unless the command or the window
// says not to; hiding the active window leaves its thread without one.
void activate_for_show(hwnd window, int command, bool visible) {
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    bool child = false;
    window_table::instance().with(window, [&](window_record& r) {
        style = r.style;
        ex_style = r.ex_style;
        child = r.is_child();
    });
    if (child) return;
    if (!visible) {
        if (get_active_window() == window) detail::activate(0, WA_INACTIVE);
        return;
    }
    // SW_SHOWNA, SW_SHOWNOACTIVATE, the minimising commands and SW_HIDE never activate here.
    const bool activating = command == SW_SHOWNORMAL || command == SW_SHOW ||
                            command == SW_SHOWMAXIMIZED || command == SW_RESTORE ||
                            command == SW_SHOWDEFAULT;
    if (activating && (ex_style & WS_EX_NOACTIVATE) == 0 && (style & WS_DISABLED) == 0) {
        set_active_window(window);
    }
}

}  // namespace

bool show_window(hwnd window, int command) {
    // Only the owner thread may change visibility, because WM_SHOWWINDOW is delivered through
    // call_window.
    if (!detail::owned_by_caller(window, "show_window")) return false;
    const auto change = change_for(command);
    if (!change) {
        set_last_error(mirn::format("show_window: %1% is not a show command") % command);
        return false;
    }
    const bool was_visible = (style_of(window) & WS_VISIBLE) != 0;
    if (change->visible != was_visible) {
        // Sent before the style changes, so the handler still sees the old WS_VISIBLE.
        detail::call_window(window, WM_SHOWWINDOW, change->visible ? 1 : 0, 0);
    }
    const std::uint32_t visible_bit = change->visible ? WS_VISIBLE : 0;
    // SW_HIDE sets nothing and clears WS_VISIBLE; SW_SHOWMAXIMIZED sets WS_MAXIMIZE|WS_VISIBLE and
    // clears WS_MINIMIZE.
    change_style(window, change->set | visible_bit, change->clear | (WS_VISIBLE & ~visible_bit));
    // The minimise and maximise bits above change even without a visibility flip, but the backend,
    // repaint and activation are then skipped.
    if (change->visible != was_visible) {
        current_backend()->visibility_changed(window, change->visible);
        repaint_for_visibility(window, change->visible);
        activate_for_show(window, command, change->visible);
    }
    return was_visible;
}

bool is_window_visible(hwnd window) {
    // Walks the parent field to the top, so a popup's owner must be visible too; a missing window
    // anywhere in the chain gives false.
    for (hwnd current = window; current != 0;) {
        bool visible = false;
        hwnd parent = 0;
        if (!window_table::instance().with(current, [&](window_record& r) {
                visible = (r.style & WS_VISIBLE) != 0;
                parent = r.parent;
            })) {
            return false;
        }
        if (!visible) return false;
        current = parent;
    }
    // Handle 0 skips the loop, so this rejects it.
    return window != 0;
}

bool is_iconic(hwnd window) { return (style_of(window) & WS_MINIMIZE) != 0; }

bool is_zoomed(hwnd window) { return (style_of(window) & WS_MAXIMIZE) != 0; }

bool enable_window(hwnd window, bool enable) {
    bool was_disabled = false;
    bool changed = false;
    if (!window_table::instance().with(window, [&](window_record& r) {
            was_disabled = (r.style & WS_DISABLED) != 0;
            // True when the requested state differs from the current one, e.g. enable with
            // WS_DISABLED set.
            changed = was_disabled == enable;
            r.style = enable ? (r.style & ~WS_DISABLED) : (r.style | WS_DISABLED);
        })) {
        set_last_error(mirn::format("enable_window: there is no window %1%") % window);
        return false;
    }
    // Sent only after `with` has released the mutex, since window procedures may call back into
    // the table.
    if (changed) send_message(window, WM_ENABLE, enable ? 1 : 0, 0);
    return was_disabled;
}

bool is_window_enabled(hwnd window) {
    return is_window(window) && (style_of(window) & WS_DISABLED) == 0;
}

}  // namespace wsl
