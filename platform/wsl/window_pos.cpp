// Moving, sizing and restacking windows (see geometry.h).

#include <algorithm>

#include "core/format.h"
#include "platform/wsl/backend.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"
#include "platform/wsl/window_tree.h"

namespace wsl {

using detail::window_record;
using detail::window_table;

namespace {

struct placement {
    rect window_rect;
    rect client;
    bool child = false;
    hwnd parent = 0;
};

std::optional<placement> placement_of(hwnd window) {
    std::optional<placement> found;
    window_table::instance().with(window, [&](window_record& r) {
        found = placement{r.window_rect, r.client, r.is_child(), r.parent};
    });
    return found;
}

bool is_topmost(const window_table::access& table, hwnd window) {
    const window_record* record = table.find(window);
    return record != nullptr && (record->ex_style & WS_EX_TOPMOST) != 0;
}

// Where a top-level window that is not topmost goes when raised: just below
// the topmost ones.
std::vector<hwnd>::iterator below_topmost(const window_table::access& table,
                                          std::vector<hwnd>& order) {
    return std::find_if(order.begin(), order.end(),
                        [&](hwnd other) { return !is_topmost(table, other); });
}

void restack(hwnd window, hwnd insert_after) {
    window_table::instance().with_all([&](window_table::access table) {
        window_record* record = table.find(window);
        if (record == nullptr) return;
        const bool top_level = !record->is_child();
        window_record* parent = top_level ? nullptr : table.find(record->parent);
        std::vector<hwnd>& order = top_level ? table.top_order : parent->children;
        if (insert_after != HWND_TOP && insert_after != HWND_BOTTOM &&
            insert_after != HWND_TOPMOST && insert_after != HWND_NOTOPMOST &&
            std::find(order.begin(), order.end(), insert_after) == order.end()) {
            return;  // not a sibling: the order stays
        }
        order.erase(std::remove(order.begin(), order.end(), window), order.end());
        if (top_level) {
            if (insert_after == HWND_TOPMOST) record->ex_style |= WS_EX_TOPMOST;
            if (insert_after == HWND_NOTOPMOST || insert_after == HWND_BOTTOM) {
                record->ex_style &= ~WS_EX_TOPMOST;
            }
        }
        const bool topmost = top_level && (record->ex_style & WS_EX_TOPMOST) != 0;
        if (insert_after == HWND_BOTTOM) {
            order.push_back(window);
        } else if (insert_after == HWND_TOP || insert_after == HWND_TOPMOST ||
                   insert_after == HWND_NOTOPMOST) {
            order.insert(topmost || !top_level ? order.begin() : below_topmost(table, order),
                         window);
        } else {
            order.insert(std::find(order.begin(), order.end(), insert_after) + 1, window);
        }
    });
}

// The client rectangle relative to the window, kept inside the window.
rect clamp_client(const rect& proposed, const rect& window_rect) {
    rect client = proposed.offset(-window_rect.left, -window_rect.top);
    const rect whole{0, 0, window_rect.width(), window_rect.height()};
    client.left = std::clamp(client.left, 0, whole.right);
    client.top = std::clamp(client.top, 0, whole.bottom);
    client.right = std::clamp(client.right, client.left, whole.right);
    client.bottom = std::clamp(client.bottom, client.top, whole.bottom);
    return client;
}

rect calculate_client(hwnd window, const rect& window_rect) {
    rect proposed = window_rect;
    send_message(window, WM_NCCALCSIZE, 0, reinterpret_cast<lparam>(&proposed));
    return clamp_client(proposed, window_rect);
}

void store_geometry(hwnd window, const rect& window_rect, const rect& client) {
    window_table::instance().with(window, [&](window_record& r) {
        r.window_rect = window_rect;
        r.client = client;
    });
}

void show_or_hide(hwnd window, std::uint32_t flags) {
    if ((flags & SWP_SHOWWINDOW) != 0) show_window(window, SW_SHOWNA);
    if ((flags & SWP_HIDEWINDOW) != 0) show_window(window, SW_HIDE);
}

// What a parent must repaint when a child moved or changed size: where it
// was and where it is.
void repaint_parent_area(const placement& before, const rect& after) {
    if (!before.child) return;
    const rect old_area = before.window_rect;
    invalidate_rect(before.parent, &old_area, true);
    invalidate_rect(before.parent, &after, true);
}

}  // namespace

bool set_window_pos(hwnd window, hwnd insert_after, int x, int y, int cx, int cy,
                    std::uint32_t flags) {
    const auto before = placement_of(window);
    if (!before) {
        set_last_error(mirn::format("set_window_pos: there is no window %1%") % window);
        return false;
    }
    window_pos pos{window, insert_after, x, y, cx, cy, flags};
    if ((flags & SWP_NOMOVE) != 0) {
        pos.x = before->window_rect.left;
        pos.y = before->window_rect.top;
    }
    if ((flags & SWP_NOSIZE) != 0) {
        pos.cx = before->window_rect.width();
        pos.cy = before->window_rect.height();
    }
    if ((flags & SWP_NOSENDCHANGING) == 0) {
        send_message(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<lparam>(&pos));
        if (!is_window(window)) return false;
    }
    const rect new_rect = rect_of_size(pos.x, pos.y, std::max(0, pos.cx), std::max(0, pos.cy));
    const bool moved = new_rect.top_left() != before->window_rect.top_left();
    const bool sized = new_rect.width() != before->window_rect.width() ||
                       new_rect.height() != before->window_rect.height();
    const bool frame_changed = (pos.flags & SWP_FRAMECHANGED) != 0;

    rect client = before->client;
    if (sized || frame_changed) client = calculate_client(window, new_rect);
    if (!is_window(window)) return false;
    store_geometry(window, new_rect, client);
    if ((pos.flags & SWP_NOZORDER) == 0) restack(window, pos.insert_after);

    if (client.width() == before->client.width() && client.height() == before->client.height()) {
        pos.flags |= SWP_NOCLIENTSIZE;
    }
    if (client.offset(new_rect.left, new_rect.top).top_left() ==
        before->client.offset(before->window_rect.left, before->window_rect.top).top_left()) {
        pos.flags |= SWP_NOCLIENTMOVE;
    }
    show_or_hide(window, pos.flags);
    if ((pos.flags & SWP_NOREDRAW) == 0) {
        // A top-level window's pixels move with it; a child is painted
        // again at its new place in its top-level window's surface.
        if (sized || frame_changed || (moved && before->child)) {
            redraw_window(window, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
        if (moved || sized) repaint_parent_area(*before, new_rect);
    }
    if ((pos.flags & SWP_NOACTIVATE) == 0 && !before->child && is_window_visible(window)) {
        set_active_window(window);
    }
    send_message(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<lparam>(&pos));
    if (!before->child) current_backend()->geometry_changed(window);
    return true;
}

bool move_window(hwnd window, int x, int y, int width, int height, bool repaint) {
    return set_window_pos(window, 0, x, y, width, height,
                          SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool recalculate_client(hwnd window) {
    return set_window_pos(window, 0, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                              SWP_FRAMECHANGED);
}

namespace detail {

void place_new_window(hwnd window, const rect& window_rect) {
    store_geometry(window, window_rect, calculate_client(window, window_rect));
}

void announce_client(hwnd window, bool size, bool move) {
    rect client;
    get_client_rect(window, client);
    if (size) {
        const wparam kind = is_iconic(window)   ? SIZE_MINIMIZED
                            : is_zoomed(window) ? SIZE_MAXIMIZED
                                                : SIZE_RESTORED;
        send_message(window, WM_SIZE, kind, point_to_lparam({client.right, client.bottom}));
    }
    if (move) {
        point origin{};
        client_to_screen(window, origin);
        const hwnd parent = get_parent(window);
        if (parent != 0 && (get_window_long(window, GWL_STYLE) & WS_CHILD) != 0) {
            screen_to_client(parent, origin);
        }
        send_message(window, WM_MOVE, 0, point_to_lparam(origin));
    }
}

}  // namespace detail

}  // namespace wsl
