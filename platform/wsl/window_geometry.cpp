// Window and client rectangles, coordinate mapping, the window under a
// point and window shapes (see geometry.h).

#include "core/format.h"
#include "platform/wsl/backend.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/window_call.h"
#include "platform/wsl/window_tree.h"

namespace wsl {

using detail::window_record;
using detail::window_table;
using detail::no_such_window;

namespace {

// The screen position of the window's client origin; nothing when the window
// does not exist. 0 is the screen itself.
std::optional<point> client_origin(hwnd window) {
    // Window 0 stands for the screen, with its origin at (0, 0), so mapping to or from 0 converts
    // to or from screen coordinates.
    if (window == 0) return point{};
    // with_all gives access to the whole table, which screen_origin needs because it walks the
    // window's parents.
    return window_table::instance().with_all([&](window_table::access table) -> std::optional<point> {
        const window_record* record = table.find(window);
        if (record == nullptr) return std::nullopt;
        const point origin = detail::screen_origin(table, *record);
        // The client rectangle is offset from the window's origin: an origin of (100, 50) with
        // client left 4 and top 24 gives (104, 74).
        return point{origin.x + record->client.left, origin.y + record->client.top};
    });
}

bool inside_shape(const window_record& record, point in_window) {
    return !record.shape || record.shape->contains(in_window);
}

// The deepest visible, enabled descendant of `window` under `screen`.
hwnd deepest_child_at(const window_table::access& table, hwnd window, point screen) {
    // Each pass descends one level, and the loop ends when no child of the current window contains
    // the point.
    for (;;) {
        const window_record* record = table.find(window);
        const point origin = detail::screen_origin(table, *record);
        // The point is converted into the current window's client coordinates, in which its
        // children's window_rect values are compared.
        const point in_client{screen.x - origin.x - record->client.left,
                              screen.y - origin.y - record->client.top};
        hwnd found = 0;
        // Children are tried in their stored order, and the first that passes every test is taken.
        for (const hwnd child : record->children) {
            const window_record* candidate = table.find(child);
            if (candidate == nullptr || !candidate->is_child()) continue;
            if ((candidate->style & WS_VISIBLE) == 0 || (candidate->style & WS_DISABLED) != 0) continue;
            if (!candidate->window_rect.contains(in_client)) continue;
            const point in_window{in_client.x - candidate->window_rect.left,
                                  in_client.y - candidate->window_rect.top};
            if (!inside_shape(*candidate, in_window)) continue;
            found = child;
            break;
        }
        if (found == 0) return window;
        window = found;
    }
}

}  // namespace

bool get_window_rect(hwnd window, rect& out) {
    const bool found = window_table::instance().with_all([&](window_table::access table) {
        const window_record* record = table.find(window);
        if (record == nullptr) return false;
        const point origin = detail::screen_origin(table, *record);
        out = rect_of_size(origin.x, origin.y, record->window_rect.width(),
                           record->window_rect.height());
        return true;
    });
    // The `||` calls no_such_window only when the lookup failed, and that call returns false.
    return found || no_such_window("get_window_rect", window);
}

bool get_client_rect(hwnd window, rect& out) {
    const bool found = window_table::instance().with(
        window, [&](window_record& r) { out = {0, 0, r.client.width(), r.client.height()}; });
    return found || no_such_window("get_client_rect", window);
}

bool client_to_screen(hwnd window, point& p) { return map_window_points(window, 0, {&p, 1}); }

bool screen_to_client(hwnd window, point& p) { return map_window_points(0, window, {&p, 1}); }

bool map_window_points(hwnd from, hwnd to, std::span<point> points) {
    const auto source = client_origin(from);
    // When `from` is missing, `to` isn't checked and the points stay unchanged.
    if (!source) return no_such_window("map_window_points", from);
    const auto target = client_origin(to);
    if (!target) return no_such_window("map_window_points", to);
    for (point& p : points) {
        // Mapping is a pure translation: with a source origin of (104, 74) and a target origin of
        // (10, 20), the point (5, 5) becomes (99, 59).
        p.x += source->x - target->x;
        p.y += source->y - target->y;
    }
    return true;
}

bool map_window_rect(hwnd from, hwnd to, rect& r) {
    // Because the mapping only translates, mapping the two corners is enough to move the whole
    // rectangle.
    point corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    if (!map_window_points(from, to, corners)) return false;
    r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return true;
}

std::vector<hwnd> top_level_windows() {
    return window_table::instance().with_all(
        [](window_table::access table) { return table.top_order; });
}

hwnd window_from_point(point screen) {
    return window_table::instance().with_all([&](window_table::access table) -> hwnd {
        // The first visible top-level window in top_order whose rectangle and shape contain the
        // point is taken; its window_rect is compared with screen coordinates directly.
        for (const hwnd top : table.top_order) {
            const window_record* record = table.find(top);
            if (record == nullptr || (record->style & WS_VISIBLE) == 0) continue;
            if (!record->window_rect.contains(screen)) continue;
            if (!inside_shape(*record, {screen.x - record->window_rect.left,
                                        screen.y - record->window_rect.top})) {
                continue;
            }
            return deepest_child_at(table, top, screen);
        }
        return 0;
    });
}

hwnd child_window_from_point(hwnd parent, point client) {
    return window_table::instance().with_all([&](window_table::access table) -> hwnd {
        const window_record* record = table.find(parent);
        if (record == nullptr) return 0;
        const rect client_area{0, 0, record->client.width(), record->client.height()};
        // Points outside the parent's client area answer 0, and points inside with no matching
        // child answer the parent itself.
        if (!client_area.contains(client)) return 0;
        // Unlike deepest_child_at, this looks only one level down and ignores visibility, the
        // disabled style and shapes.
        for (const hwnd child : record->children) {
            const window_record* candidate = table.find(child);
            if (candidate != nullptr && candidate->is_child() &&
                candidate->window_rect.contains(client)) {
                return child;
            }
        }
        return parent;
    });
}

hwnd get_ancestor_top_level(hwnd window) {
    return window_table::instance().with_all(
        [&](window_table::access table) { return detail::top_level_of(table, window); });
}

bool set_window_rgn(hwnd window, std::optional<region> shape, bool redraw) {
    bool top_level = false;
    // Whether the window is top-level is read inside the same locked step that stores the shape.
    if (!window_table::instance().with(window, [&](window_record& r) {
            r.shape = std::move(shape);
            top_level = !r.is_child();
        })) {
        return no_such_window("set_window_rgn", window);
    }
    // Only top-level windows report a shape change to the backend.
    if (top_level) current_backend()->geometry_changed(window);
    if (redraw) redraw_window(window, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return true;
}

std::optional<region> get_window_rgn(hwnd window) {
    std::optional<region> shape;
    // A missing window and a window without a shape both give nullopt.
    window_table::instance().with(window, [&](window_record& r) { shape = r.shape; });
    return shape;
}

}  // namespace wsl
