// The family relations and identity of windows; any thread.

#include "platform/wsl/window.h"
#include "platform/wsl/window_table.h"

namespace wsl {

using detail::window_record;
using detail::window_table;

bool is_window(hwnd window) {
    return window != 0 && window_table::instance().with(window, [](window_record&) {});
}

thread_id window_thread(hwnd window) {
    thread_id owner = 0;
    window_table::instance().with(window, [&](window_record& r) { owner = r.owner; });
    return owner;
}

hwnd get_parent(hwnd window) {
    hwnd parent = 0;
    window_table::instance().with(window, [&](window_record& r) { parent = r.parent; });
    return parent;
}

std::vector<hwnd> child_windows(hwnd window) {
    std::vector<hwnd> children;
    window_table::instance().with(window, [&](window_record& r) { children = r.children; });
    return children;
}

hwnd get_dlg_item(hwnd parent, std::intptr_t id) {
    for (const hwnd child : child_windows(parent)) {
        std::intptr_t child_id = 0;
        window_table::instance().with(child, [&](window_record& r) { child_id = r.control_id; });
        if (child_id == id) return child;
    }
    return 0;
}

bool is_within(hwnd window, hwnd ancestor) {
    for (hwnd current = window; current != 0; current = get_parent(current)) {
        if (current == ancestor) return true;
    }
    return false;
}

std::string get_class_name(hwnd window) {
    std::string name;
    window_table::instance().with(window, [&](window_record& r) { name = r.class_name; });
    return name;
}

}  // namespace wsl
