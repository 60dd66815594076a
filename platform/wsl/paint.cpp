/*
 * Keeps each window's pending update region and its erase and frame flags in the window table, and
 * turns them into paint work. Invalidation and validation convert a client area to window
 * coordinates, apply it recursively into child windows under the table-wide lock, and then,
 * outside that lock, wake the queues of the threads that gained work. The message loop asks
 * next_paint_window for the first visible window with pending work, parent before child.
 * begin_paint then takes the update, sends WM_NCPAINT and WM_ERASEBKGND as flagged, and returns a
 * context clipped to that update. Every context draws into its top-level window's shared surface,
 * at an origin and clip region computed by place_dc.
 */
#include "platform/wsl/paint.h"

#include <set>
#include <utility>

#include "core/format.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/queue_registry.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_call.h"
#include "platform/wsl/window_surface.h"
#include "platform/wsl/window_tree.h"

namespace wsl {

using detail::window_record;
using detail::window_table;
using detail::no_such_window;

namespace {

// invalidate chooses between adding and subtracting. frame also widens a null area to the whole
// window instead of the client. all_children carries the change through parents that have
// WS_CLIPCHILDREN.
struct update_change {
    bool invalidate = true;
    bool erase = false;
    bool frame = false;
    bool all_children = false;
};

// Adds `area` (window coordinates) to the window's update region, or takes
// it away, and passes it on to the children it covers. Records the threads
// whose windows got something to paint.
void change_update(const window_table::access& table, hwnd window, region area,
                   const update_change& change, std::set<thread_id>& woken) {
    window_record* record = table.find(window);
    if (record == nullptr) return;
    // Clipped to the window's own extent; an area wholly outside it changes nothing and stops the
    // recursion.
    area.intersect(rect{0, 0, record->window_rect.width(), record->window_rect.height()});
    if (area.empty()) return;
    if (change.invalidate) {
        record->update.unite(area);
        record->erase_pending = record->erase_pending || change.erase;
        record->ncpaint_pending = record->ncpaint_pending || change.frame;
        // Validation never wakes a thread; only newly added work does.
        woken.insert(record->owner);
    } else {
        record->update.subtract(area);
    }
    // A WS_CLIPCHILDREN parent keeps the change to itself unless all_children is asked for.
    if (!change.all_children && (record->style & WS_CLIPCHILDREN) != 0) return;
    for (const hwnd child : record->children) {
        const window_record* inner = table.find(child);
        if (inner == nullptr || !inner->is_child()) continue;
        region part = area;
        // Only the part over the parent's client area reaches the children. Example: with the
        // parent's client at (4,24) and a child at (10,10), the window point (20,40) becomes (6,6)
        // in the child.
        part.intersect(record->client);
        // Child rectangles are in client coordinates; `part` in window ones.
        part.offset(-record->client.left - inner->window_rect.left,
                     -record->client.top - inner->window_rect.top);
        update_change inherited = change;
        // An invalidated parent also marks its children's frames for repaint, since their
        // non-client parts lie inside the invalidated area.
        inherited.frame = change.frame || change.invalidate;
        change_update(table, child, std::move(part), inherited, woken);
    }
}

void wake(const std::set<thread_id>& threads) {
    for (const thread_id thread : threads) {
        if (const auto queue = detail::find_queue(thread)) queue->wake();
    }
}

// The client-coordinate area (null: all of it) as a window-coordinate region.
std::optional<region> window_area(hwnd window, const rect* area, const region* shape, bool frame) {
    std::optional<region> result;
    window_table::instance().with(window, [&](window_record& r) {
        // With frame, a null area covers the whole window including the non-client part; without
        // it, a null area covers only the client.
        if (area == nullptr && shape == nullptr) {
            result = region(frame ? rect{0, 0, r.window_rect.width(), r.window_rect.height()}
                                  : r.client);
            return;
        }
        region in_client = shape ? *shape : region(*area);
        in_client.offset(r.client.left, r.client.top);
        result = std::move(in_client);
    });
    return result;
}

bool change(hwnd window, const rect* area, const region* shape, const update_change& how,
            const char* call) {
    const auto in_window = window_area(window, area, shape, how.frame);
    if (!in_window) return no_such_window(call, window);
    std::set<thread_id> woken;
    window_table::instance().with_all([&](window_table::access table) {
        change_update(table, window, *in_window, how, woken);
    });
    // Waking happens after with_all has returned, so queue locks are never taken while the table
    // lock is held.
    wake(woken);
    return true;
}

// surface is the top-level window's pixels, origin is where the context's (0,0) falls on that
// surface, and allowed is the clip in the context's coordinates.
struct dc_place {
    std::shared_ptr<detail::window_surface> surface;
    hwnd top_level = 0;
    size top_size;
    point origin;
    region allowed;
};

// Where a context of the window draws in its top-level window's surface and
// what it may touch, in the context's coordinates.
std::optional<dc_place> place_dc(hwnd window, bool client_only) {
    return window_table::instance().with_all([&](window_table::access table) -> std::optional<dc_place> {
        const window_record* record = table.find(window);
        if (record == nullptr) return std::nullopt;
        dc_place place;
        place.top_level = detail::top_level_of(table, window);
        window_record* top = table.find(place.top_level);
        place.top_size = {top->window_rect.width(), top->window_rect.height()};
        const rect in_top = detail::rect_in_top_level(table, window);

        // In window coordinates first.
        region allowed(client_only ? record->client
                                   : rect{0, 0, in_top.width(), in_top.height()});
        if (record->shape) allowed.intersect(*record->shape);
        // Walks up through the parents, clipping to each one's client area expressed in this
        // window's coordinates.
        for (const window_record* inner = record; inner->is_child();) {
            const window_record* parent = table.find(inner->parent);
            if (parent == nullptr) break;
            const rect parent_in_top = detail::rect_in_top_level(table, inner->parent);
            allowed.intersect(parent->client.offset(parent_in_top.left - in_top.left,
                                                    parent_in_top.top - in_top.top));
            inner = parent;
        }
        // Visible child windows are cut out. Their rectangles are relative to the client area,
        // hence the shift by the client offset.
        if ((record->style & WS_CLIPCHILDREN) != 0) {
            for (const hwnd child : record->children) {
                const window_record* inner = table.find(child);
                if (inner == nullptr || !inner->is_child() || (inner->style & WS_VISIBLE) == 0) continue;
                allowed.subtract(inner->window_rect.offset(record->client.left, record->client.top));
            }
        }
        if ((record->style & WS_CLIPSIBLINGS) != 0 && record->is_child()) {
            for (const hwnd sibling : table.find(record->parent)->children) {
                if (sibling == window) break;  // the ones above come first
                const window_record* above = table.find(sibling);
                if (above == nullptr || (above->style & WS_VISIBLE) == 0) continue;
                allowed.subtract(above->window_rect.offset(-record->window_rect.left,
                                                           -record->window_rect.top));
            }
        }
        // Finally limited to the top-level surface. The window sits at in_top on that surface, so
        // the surface spans from -in_top to its size minus in_top.
        allowed.intersect(rect{-in_top.left, -in_top.top, place.top_size.cx - in_top.left,
                               place.top_size.cy - in_top.top});
        // For a client context the clip and the origin move by the client offset, so client (0,0)
        // becomes the context's origin.
        const point shift = client_only ? record->client.top_left() : point{};
        allowed.offset(-shift.x, -shift.y);
        place.allowed = std::move(allowed);
        place.origin = {in_top.left + shift.x, in_top.top + shift.y};
        // The surface is created on first use; every context of this top-level window then shares
        // it.
        if (!top->surface) top->surface = std::make_shared<detail::window_surface>();
        place.surface = top->surface;
        return place;
    });
}

std::unique_ptr<dc> make_dc(hwnd window, bool client_only, const region* limit, const char* call) {
    auto place = place_dc(window, client_only);
    if (!place) {
        no_such_window(call, window);
        return nullptr;
    }
    if (limit) place->allowed.intersect(*limit);
    std::lock_guard guard(place->surface->lock());
    place->surface->pixels(place->top_size.cx, place->top_size.cy);
    return std::make_unique<dc>(place->surface, place->top_level, place->origin,
                                std::move(place->allowed));
}

struct pending_paint {
    region update;  // client coordinates, within the client area
    bool erase = false;
    bool ncpaint = false;
};

// Takes and clears the pending state in one step, so paint requests that arrive later go into a
// fresh update.
pending_paint take_update(hwnd window) {
    pending_paint taken;
    window_table::instance().with(window, [&](window_record& r) {
        taken.update = std::exchange(r.update, region());
        // The part of the update over the frame is dropped here; the frame is repainted through
        // ncpaint instead.
        taken.update.intersect(r.client);
        taken.update.offset(-r.client.left, -r.client.top);
        taken.erase = std::exchange(r.erase_pending, false);
        taken.ncpaint = std::exchange(r.ncpaint_pending, false);
    });
    return taken;
}

bool paint_pending(const window_record& record) {
    // A pending erase alone does not count; it only travels along with an update.
    return !record.update.empty() || record.ncpaint_pending;
}

// Pre-order: a parent is painted before its children.
hwnd first_pending(const window_table::access& table, hwnd window, thread_id thread) {
    const window_record* record = table.find(window);
    if (record == nullptr || (record->style & WS_VISIBLE) == 0) return 0;
    // Another thread's window is passed over, but its children are still searched.
    if (record->owner == thread && paint_pending(*record)) return window;
    for (const hwnd child : record->children) {
        const window_record* inner = table.find(child);
        if (inner == nullptr || !inner->is_child()) continue;
        if (const hwnd found = first_pending(table, child, thread)) return found;
    }
    return 0;
}

}  // namespace

bool invalidate_rect(hwnd window, const rect* area, bool erase) {
    return change(window, area, nullptr, {true, erase, false, false}, "invalidate_rect");
}

bool invalidate_rgn(hwnd window, const region* area, bool erase) {
    return change(window, nullptr, area, {true, erase, false, false}, "invalidate_rgn");
}

bool validate_rect(hwnd window, const rect* area) {
    return change(window, area, nullptr, {false, false, false, false}, "validate_rect");
}

bool validate_rgn(hwnd window, const region* area) {
    return change(window, nullptr, area, {false, false, false, false}, "validate_rgn");
}

bool redraw_window(hwnd window, const rect* area, std::uint32_t flags) {
    const bool all_children = (flags & RDW_ALLCHILDREN) != 0;
    const bool frame = (flags & RDW_FRAME) != 0;
    // When both flags are given, invalidation runs before validation, so validating the same area
    // removes what was just added.
    if ((flags & RDW_INVALIDATE) != 0 &&
        !change(window, area, nullptr, {true, (flags & RDW_ERASE) != 0, frame, all_children},
                "redraw_window")) {
        return false;
    }
    if ((flags & RDW_VALIDATE) != 0 &&
        !change(window, area, nullptr, {false, false, frame, all_children}, "redraw_window")) {
        return false;
    }
    if ((flags & RDW_UPDATENOW) != 0) {
        update_window(window);
        // Children get their own RDW_UPDATENOW pass. Their list is copied out first, so the sends
        // run outside the with call.
        if (all_children) {
            std::vector<hwnd> children;
            window_table::instance().with(window, [&](window_record& r) { children = r.children; });
            for (const hwnd child : children) redraw_window(child, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
    }
    // A window destroyed during painting makes the call fail with last_error.
    return is_window(window) || no_such_window("redraw_window", window);
}

bool update_window(hwnd window) {
    bool pending = false;
    if (!window_table::instance().with(window, [&](window_record& r) { pending = paint_pending(r); })) {
        return no_such_window("update_window", window);
    }
    // WM_PAINT is sent directly, bypassing the queue, and only when an update or a frame repaint
    // is pending.
    if (pending) send_message(window, WM_PAINT, 0, 0);
    return true;
}

bool get_update_rect(hwnd window, rect& out) {
    out = {};
    window_table::instance().with(window, [&](window_record& r) {
        region client_part = r.update;
        client_part.intersect(r.client);
        client_part.offset(-r.client.left, -r.client.top);
        out = client_part.bounds();
    });
    return !out.empty();
}

dc* begin_paint(hwnd window, paint_struct& paint) {
    if (!detail::owned_by_caller(window, "begin_paint")) return nullptr;
    const pending_paint taken = take_update(window);
    // WM_NCPAINT comes first, so the frame is drawn before the client is erased.
    if (taken.ncpaint) detail::call_window(window, WM_NCPAINT, 1, 0);
    paint.paint = taken.update.bounds();
    // The context is clipped to the update just taken, so drawing outside that update has no
    // effect.
    paint.context = make_dc(window, true, &taken.update, "begin_paint");
    paint.erase = false;
    if (paint.context && taken.erase) {
        // paint.erase is set only when an erase was pending and the WM_ERASEBKGND handler answered
        // 0.
        paint.erase = detail::call_window(window, WM_ERASEBKGND, dc_to_wparam(paint.context.get()), 0) == 0;
    }
    return paint.context.get();
}

// Ending a paint only drops the context; begin_paint already cleared the update.
void end_paint(hwnd, paint_struct& paint) { paint.context.reset(); }

std::unique_ptr<dc> get_dc(hwnd window) { return make_dc(window, true, nullptr, "get_dc"); }

std::unique_ptr<dc> get_window_dc(hwnd window) {
    return make_dc(window, false, nullptr, "get_window_dc");
}

namespace detail {

// Top-level windows are searched in top_order, so the first one in that order with pending work in
// its tree wins.
hwnd next_paint_window(thread_id thread) {
    return window_table::instance().with_all([&](window_table::access table) -> hwnd {
        for (const hwnd top : table.top_order) {
            if (const hwnd found = first_pending(table, top, thread)) return found;
        }
        return 0;
    });
}

}  // namespace detail

}  // namespace wsl
