/*
 * Keeps the current cursor shape in one process-wide atomic and maps hit-test codes to shapes.
 * set_cursor swaps the stored value and calls the display backend only when the shape actually
 * differs, so repeated WM_SETCURSOR answers with the same shape stop at the exchange.
 */
#include "platform/wsl/cursor.h"

#include <atomic>

#include "platform/wsl/backend.h"
#include "platform/wsl/constants.h"

namespace wsl {
namespace {

std::atomic<cursor_shape> g_cursor{cursor_shape::arrow};

}  // namespace

cursor_shape cursor_for_hit(int hit, cursor_shape client) {
    switch (hit) {
        case HTCLIENT: return client;
        case HTLEFT:
        case HTRIGHT: return cursor_shape::size_we;
        case HTTOP:
        case HTBOTTOM: return cursor_shape::size_ns;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
        // The grow box shares the diagonal of the top-left and bottom-right corners.
        case HTGROWBOX: return cursor_shape::size_nwse;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: return cursor_shape::size_nesw;
        default: return cursor_shape::arrow;
    }
}

cursor_shape set_cursor(cursor_shape shape) {
    const cursor_shape previous = g_cursor.exchange(shape);
    if (previous != shape) current_backend()->cursor_changed(shape);
    return previous;
}

cursor_shape current_cursor() { return g_cursor.load(); }

}  // namespace wsl
