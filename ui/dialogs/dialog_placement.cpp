/*
 * Positions and sizes dialog windows from their current window and client rectangles. Each
 * function does nothing when a rectangle cannot be read.
 */
#include "ui/dialogs/dialog_placement.h"

#include "platform/wsl/wsl.h"

namespace qor::ui {

void centre_dialog(wsl::hwnd dialog, wsl::hwnd over) {
    wsl::rect own;
    if (!wsl::get_window_rect(dialog, own)) return;
    const wsl::rect work = wsl::get_work_area();
    wsl::rect centre_on = work;
    wsl::rect other;
    if (over != 0 && wsl::is_window_visible(over) && wsl::get_window_rect(over, other)) centre_on = other;
    // Example: a 0..1920 work area and a 400-pixel-wide dialog with no visible `over` window give
    // x = 0 + (1920 - 400) / 2 = 760.
    int x = centre_on.left + (centre_on.width() - own.width()) / 2;
    int y = centre_on.top + (centre_on.height() - own.height()) / 2;
    // A dialog larger than the work area ends up pinned to its left or top edge, because the else
    // branch runs only when the start lies inside.
    if (x < work.left) x = work.left;
    else if (x + own.width() > work.right) x = work.right - own.width();
    if (y < work.top) y = work.top;
    else if (y + own.height() > work.bottom) y = work.bottom - own.height();
    wsl::set_window_pos(dialog, 0, x, y, 0, 0,
                        wsl::SWP_NOSIZE | wsl::SWP_NOZORDER | wsl::SWP_NOACTIVATE);
}

void set_client_size(wsl::hwnd window, int width, int height) {
    wsl::rect outer;
    wsl::rect client;
    if (!wsl::get_window_rect(window, outer) || !wsl::get_client_rect(window, client)) return;
    // The edges add outer minus client. Example: a 300 x 200 client with 16 x 39 pixels of edges
    // gives a 316 x 239 window.
    wsl::set_window_pos(window, 0, 0, 0, width + outer.width() - client.width(),
                        height + outer.height() - client.height(),
                        wsl::SWP_NOMOVE | wsl::SWP_NOZORDER | wsl::SWP_NOACTIVATE);
}

}  // namespace qor::ui
