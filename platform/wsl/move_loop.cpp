/*
 * Drags a window by moving its starting placement by the distance the cursor has travelled from
 * the start point, once for every mouse-move message taken from the thread's own queue. Capture,
 * WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE bracket the loop. Any other message is translated and
 * dispatched as usual.
 */
#include "platform/wsl/move_loop.h"

#include "platform/wsl/constants.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/message_loop.h"
#include "platform/wsl/post.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"

namespace wsl::detail {
namespace {

// The window's rectangle in the coordinates set_window_pos takes.
rect placement_rect(hwnd window) {
    rect r;
    get_window_rect(window, r);
    const hwnd parent = get_parent(window);
    // A child's screen rectangle is mapped into its parent's client coordinates, which is where
    // set_window_pos places children.
    if (parent != 0 && (get_window_long(window, GWL_STYLE) & WS_CHILD) != 0) map_window_rect(0, parent, r);
    return r;
}

}  // namespace

void run_move_loop(hwnd window, point start) {
    // Ends at the release of the button, which the queue holds even when it
    // came before the loop began.
    const rect start_rect = placement_rect(window);
    const auto move_to = [&](point cursor) {
        // Example: with the start rectangle at (100,50), a cursor moving from (10,10) to (30,15)
        // puts the window at (120,55).
        set_window_pos(window, 0, start_rect.left + cursor.x - start.x,
                       start_rect.top + cursor.y - start.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    set_capture(window);
    send_message(window, WM_ENTERSIZEMOVE, 0, 0);
    msg message;
    for (;;) {
        if (!get_message(message)) {
            post_quit_message(static_cast<int>(message.w));
            break;
        }
        // Losing the capture or the window ends the drag where the window currently is.
        if (get_capture() != window || !is_window(window)) break;
        // The cursor position comes from the message, so the window follows the queued messages
        // rather than the live cursor.
        const point cursor{message.pt_x, message.pt_y};
        if (message.message == WM_MOUSEMOVE || message.message == WM_NCMOUSEMOVE) {
            move_to(cursor);
        } else if (message.message == WM_LBUTTONUP || message.message == WM_NCLBUTTONUP) {
            move_to(cursor);
            break;
        } else if (message.message == WM_KEYDOWN && message.w == VK_ESCAPE) {
            move_to(start);
            break;
        } else {
            translate_message(message);
            dispatch_message(message);
        }
    }
    if (get_capture() == window) release_capture();
    if (is_window(window)) send_message(window, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace wsl::detail
