/*
 * Answers geometry and visibility questions that span a chain of windows, walking the parent field
 * through the records of one table access. Callers pass that access in, so the whole walk sees one
 * consistent state. A missing parent record ends a walk early.
 */
#include "platform/wsl/window_tree.h"

#include "platform/wsl/constants.h"

namespace wsl::detail {

point screen_origin(const window_table::access& table, const window_record& record) {
    point origin = record.window_rect.top_left();
    const window_record* current = &record;
    while (current->is_child()) {
        const window_record* parent = table.find(current->parent);
        if (parent == nullptr) break;
        // Each level adds the parent's window origin plus its client offset, e.g. a child at (5,5)
        // in a parent at (100,50) whose client starts at (4,30) lands at (109,85).
        origin.x += parent->window_rect.left + parent->client.left;
        origin.y += parent->window_rect.top + parent->client.top;
        current = parent;
    }
    return origin;
}

hwnd top_level_of(const window_table::access& table, hwnd window) {
    const window_record* record = table.find(window);
    while (record != nullptr && record->is_child()) {
        window = record->parent;
        record = table.find(window);
    }
    // A broken chain, with the parent record gone, yields 0 instead of the last window reached.
    return record == nullptr ? 0 : window;
}

rect rect_in_top_level(const window_table::access& table, hwnd window) {
    const window_record* record = table.find(window);
    const window_record* top = table.find(top_level_of(table, window));
    if (record == nullptr || top == nullptr) return {};
    const point origin = screen_origin(table, *record);
    const point top_origin = top->window_rect.top_left();
    // Screen origin minus the top-level window's screen origin gives coordinates in the shared
    // surface; the size is unchanged.
    return rect_of_size(origin.x - top_origin.x, origin.y - top_origin.y,
                        record->window_rect.width(), record->window_rect.height());
}

bool visible_in_table(const window_table::access& table, hwnd window) {
    const window_record* record = table.find(window);
    if (record == nullptr) return false;
    for (;;) {
        if ((record->style & WS_VISIBLE) == 0) return false;
        if (record->parent == 0) return true;
        const window_record* parent = table.find(record->parent);
        // An owned popup is visible on its own; a child needs its parent.
        if (parent == nullptr || !record->is_child()) return true;
        record = parent;
    }
}

}  // namespace wsl::detail
