// Creating and destroying windows (see window.h for the message order).

#include <algorithm>
#include <vector>

#include "core/format.h"
#include "platform/wsl/activation_hook.h"
#include "platform/wsl/backend.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/queue_registry.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_call.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_show.h"
#include "platform/wsl/window_table.h"

namespace wsl {
namespace {

using detail::call_window;
using detail::window_record;
using detail::window_table;

// Tells the parents of a child that it was created or is being destroyed,
// going up while the window passed on is itself a child that notifies.
void notify_parents(hwnd child, std::uint32_t event) {
    std::intptr_t id = 0;
    hwnd notifier = child;
    for (;;) {
        hwnd parent = 0;
        bool notifies = false;
        window_table::instance().with(notifier, [&](window_record& r) {
            parent = r.parent;
            notifies = (r.style & WS_CHILD) != 0 && (r.ex_style & WS_EX_NOPARENTNOTIFY) == 0;
            if (notifier == child) id = r.control_id;
        });
        if (parent == 0 || !notifies) return;
        call_window(parent, WM_PARENTNOTIFY,
                    make_wparam(static_cast<std::uint16_t>(event), static_cast<std::uint16_t>(id)),
                    static_cast<lparam>(child));
        notifier = parent;
    }
}

// A visible child leaves a hole in its parent, which is painted again.
void repaint_below(hwnd window) {
    rect area;
    bool child = false;
    hwnd parent = 0;
    window_table::instance().with(window, [&](window_record& r) {
        child = r.is_child() && (r.style & WS_VISIBLE) != 0;
        parent = r.parent;
        area = r.window_rect;
    });
    if (child) invalidate_rect(parent, &area, true);
}

// Marks the window as being destroyed; false when it is gone or already marked.
bool mark_destroying(hwnd window) {
    bool marked = false;
    window_table::instance().with(window, [&](window_record& r) {
        marked = !r.destroying;
        r.destroying = true;
    });
    return marked;
}

// WM_DESTROY to the window, then to its children.
void send_destroy_messages(hwnd window) {
    if (!mark_destroying(window)) return;
    call_window(window, WM_DESTROY, 0, 0);
    for (const hwnd child : child_windows(window)) send_destroy_messages(child);
}

// WM_NCDESTROY to the children, then to the window, which then goes.
void free_window(hwnd window) {
    if (!is_window(window)) return;
    for (const hwnd child : child_windows(window)) free_window(child);
    call_window(window, WM_NCDESTROY, 0, 0);
    detail::current_queue()->timers().kill_all(window);
    detail::forget_window(window);
    detail::forget_input_window(window);
    if (window_table::instance().remove(window)) current_backend()->window_destroyed(window);
}

// Records why creation failed and takes the half-made window down: after a
// refused WM_CREATE it gets WM_DESTROY and WM_NCDESTROY, after a refused
// WM_NCCREATE only WM_NCDESTROY.
hwnd fail_creation(hwnd window, bool created, const create_struct& spec, const char* why) {
    set_last_error(mirn::format("create_window: a window of class \"%1%\" %2%") % spec.class_name %
                   why);
    if (created) send_destroy_messages(window);
    free_window(window);
    return 0;
}

}  // namespace

hwnd create_window(const create_struct& spec) {
    auto proc = detail::class_proc(spec.class_name);
    if (!proc) {
        set_last_error(mirn::format("create_window: class \"%1%\" is not registered") %
                       spec.class_name);
        return 0;
    }
    if (spec.parent != 0 && !detail::owned_by_caller(spec.parent, "create_window")) return 0;
    detail::current_queue();

    window_record record;
    record.owner = current_thread_id();
    record.class_name = spec.class_name;
    record.class_key = detail::class_key(spec.class_name);
    record.proc = std::move(proc);
    record.parent = spec.parent;
    record.text = spec.text;
    record.style = spec.style & ~WS_VISIBLE;  // shown below, once created
    record.ex_style = spec.ex_style;
    record.control_id = spec.id;
    const hwnd window = window_table::instance().add(std::move(record));
    if (window == 0) return fail_creation(0, false, spec, "lost its parent while being created");

    create_struct params = spec;
    const auto params_address = reinterpret_cast<lparam>(&params);
    if (call_window(window, WM_NCCREATE, 0, params_address) == 0) {
        return fail_creation(window, false, spec, "was refused by WM_NCCREATE");
    }
    if (!is_window(window)) return fail_creation(0, false, spec, "was destroyed by WM_NCCREATE");
    detail::place_new_window(window, rect_of_size(spec.x, spec.y, std::max(0, spec.width),
                                                  std::max(0, spec.height)));
    if (call_window(window, WM_CREATE, 0, params_address) == -1) {
        return fail_creation(window, true, spec, "was refused by WM_CREATE");
    }
    if (!is_window(window)) return fail_creation(0, false, spec, "was destroyed by WM_CREATE");
    detail::announce_client(window, true, true);

    notify_parents(window, WM_CREATE);
    current_backend()->window_created(window);
    run_activation_hook(window);
    if (!is_window(window)) {
        return fail_creation(0, false, spec, "was destroyed by the activation hook");
    }
    if ((spec.style & WS_VISIBLE) != 0) show_window(window, SW_SHOW);
    return window;
}

bool destroy_window(hwnd window) {
    if (!detail::owned_by_caller(window, "destroy_window")) return false;
    bool destroying = false;
    window_table::instance().with(window, [&](window_record& r) { destroying = r.destroying; });
    if (destroying) {
        set_last_error(mirn::format("destroy_window: window %1% is already being destroyed") %
                       window);
        return false;
    }
    notify_parents(window, WM_DESTROY);
    repaint_below(window);
    send_destroy_messages(window);
    free_window(window);
    return true;
}

}  // namespace wsl
