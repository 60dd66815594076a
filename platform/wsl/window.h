#pragma once
// Creating and destroying windows, and their family relations.
//
// Creation (on the calling thread, which then owns the window): WM_NCCREATE
// (answering 0 fails the creation), WM_NCCALCSIZE, WM_CREATE (answering -1
// fails it), WM_SIZE and WM_MOVE, then WM_PARENTNOTIFY for a child, the backend is told, the thread's activation
// hook runs, and a window created with WS_VISIBLE is shown.
//
// Destruction (owner thread only): a child not marked WS_EX_NOPARENTNOTIFY
// notifies its parent with WM_PARENTNOTIFY; WM_DESTROY goes to the window,
// then to its children (parents first); WM_NCDESTROY goes to the children,
// then to the window (children first); the window's timers stop and its
// handle is invalid afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wsl/types.h"

namespace wsl {

// The creation parameters; WM_NCCREATE and WM_CREATE carry a pointer to it
// in lParam.
struct create_struct {
    std::string class_name;
    std::string text;
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    hwnd parent = 0;
    std::intptr_t id = 0;     // the control id of a child
    // The window rectangle: screen coordinates for a top-level window, the
    // parent's client coordinates for a child.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    lparam create_param = 0;  // handed to the new window unchanged
};

// The new window, or 0 with last_error when the class is unknown, the parent
// does not exist or belongs to another thread, or the procedure refused.
hwnd create_window(const create_struct& spec);
// False with last_error when the window does not exist, belongs to another
// thread or is already being destroyed.
bool destroy_window(hwnd window);

// True from creation until WM_NCDESTROY has been answered.
bool is_window(hwnd window);
// The owner thread, 0 when there is no such window.
thread_id window_thread(hwnd window);
hwnd get_parent(hwnd window);
std::vector<hwnd> child_windows(hwnd window);
// The child of `parent` with control id `id`, 0 when there is none.
hwnd get_dlg_item(hwnd parent, std::intptr_t id);
std::string get_class_name(hwnd window);
// True when `window` is `ancestor` or lies inside it (through parents).
bool is_within(hwnd window, hwnd ancestor);

}  // namespace wsl
