/*
 * Implements the default window procedure as a switch that answers each handled message through a
 * small helper and returns 0 for the rest. Several cases go back through send_message instead of
 * acting directly: a caption press becomes WM_SYSCOMMAND with SC_MOVE, SC_CLOSE becomes WM_CLOSE,
 * and WM_SETCURSOR asks the parent first, so a replaced procedure can handle each step. Window
 * text is kept in per-window storage shared by WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH.
 */
#include "platform/wsl/default_proc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/wsl/constants.h"
#include "platform/wsl/cursor.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/move_loop.h"
#include "platform/wsl/nonclient.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"

namespace wsl {
namespace {

// SC_MOVE carries the cursor's screen position in lParam (0: where it is now).
lresult system_command(hwnd window, wparam command, lparam l) {
    // The mask removes extra low bits, such as the HTCAPTION that the WM_NCLBUTTONDOWN case adds
    // to SC_MOVE.
    switch (command & SC_COMMAND_MASK) {
        case SC_CLOSE: send_message(window, WM_CLOSE, 0, 0); break;
        case SC_MOVE:
            detail::run_move_loop(window, l != 0 ? point_from_lparam(l) : get_cursor_pos());
            break;
        case SC_MINIMIZE: show_window(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: show_window(window, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: show_window(window, SW_RESTORE); break;
        default: break;
    }
    return 0;
}

// Copies the text into the caller's buffer of `size` bytes, cut to fit and
// terminated; returns the bytes copied without the terminator.
lresult copy_text(hwnd window, wparam size, lparam buffer) {
    // With no buffer or no room, nothing is written, not even a terminator.
    if (size == 0 || buffer == 0) return 0;
    const std::string text = detail::stored_text(window);
    // size - 1 leaves room for the terminator: 10 bytes of text into a 4-byte buffer copies 3 and
    // returns 3.
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    char* target = reinterpret_cast<char*>(buffer);
    std::memcpy(target, text.data(), count);
    target[count] = '\0';
    return static_cast<lresult>(count);
}

lresult calculate_client(hwnd window, lparam l) {
    if (l == 0) return 0;
    rect& proposed = *reinterpret_cast<rect*>(l);
    const auto style = static_cast<std::uint32_t>(get_window_long(window, GWL_STYLE));
    const auto ex_style = static_cast<std::uint32_t>(get_window_long(window, GWL_EXSTYLE));
    // The proposed window rectangle is replaced in place by the client rectangle that the styles
    // leave.
    proposed = detail::default_client_rect(style, ex_style, proposed);
    return 0;
}

lresult position_changed(hwnd window, lparam l) {
    if (l == 0) return 0;
    const auto& pos = *reinterpret_cast<const window_pos*>(l);
    // Each SWP_NOCLIENT flag suppresses its part of the notice, so only a real size or move of the
    // client area is announced.
    detail::announce_client(window, (pos.flags & SWP_NOCLIENTSIZE) == 0,
                            (pos.flags & SWP_NOCLIENTMOVE) == 0);
    return 0;
}

lresult paint_nothing(hwnd window) {
    paint_struct paint;
    begin_paint(window, paint);
    end_paint(window, paint);
    return 0;
}

lresult erase_background(hwnd window, wparam w) {
    dc* context = dc_from_wparam(w);
    rect client;
    // Returns 0 without drawing when wParam holds no context or the client rectangle is
    // unavailable; 1 means the background was filled.
    if (context == nullptr || !get_client_rect(window, client)) return 0;
    context->fill_rect(client, get_sys_color(COLOR_BTNFACE));
    return 1;
}

// A child's parent decides first (TRUE: it set the cursor); then the shape
// follows the hit-test code in the low word of lParam. The default
// processing of a parent asked for a child (wParam: the window under the
// cursor) sets nothing, so the child's class cursor shows.
lresult set_cursor_for_hit(hwnd window, wparam w, lparam l) {
    const auto style = static_cast<std::uint32_t>(get_window_long(window, GWL_STYLE));
    const hwnd parent = (style & WS_CHILD) ? get_parent(window) : 0;
    if (parent != 0 && send_message(parent, WM_SETCURSOR, w, l) != 0) return 1;
    // wParam is the window under the cursor; when a parent is asked on a child's behalf, it
    // returns 0 so the child sets its own shape.
    if (static_cast<hwnd>(w) != window) return 0;
    // The cast to a signed 16-bit value keeps negative hit-test codes negative: a low word of
    // 0xFFFE becomes -2, not 65534.
    const auto hit = static_cast<std::int16_t>(low_word(static_cast<std::uintptr_t>(l)));
    set_cursor(cursor_for_hit(hit, detail::traits_of_class(get_class_name(window)).cursor));
    return 1;
}

lresult activated(hwnd window, wparam w) {
    // A window that becomes active takes the focus unless the focus is already on it or one of its
    // descendants, so a focused child keeps it.
    if (low_word(w) != WA_INACTIVE && !is_within(get_focus(), window)) set_focus(window);
    return 0;
}

}  // namespace

lresult def_window_proc(hwnd window, std::uint32_t message, wparam w, lparam l) {
    switch (message) {
        case WM_NCCREATE: return 1;
        case WM_CLOSE: destroy_window(window); return 0;
        case WM_SYSCOMMAND: return system_command(window, w, l);
        case WM_SETTEXT:
            // A null lParam stores an empty text.
            detail::store_text(window, l != 0 ? std::string(reinterpret_cast<const char*>(l)) : "");
            return 1;
        case WM_GETTEXT: return copy_text(window, w, l);
        // The length is in bytes of UTF-8, without the terminator.
        case WM_GETTEXTLENGTH: return static_cast<lresult>(detail::stored_text(window).size());
        case WM_QUERYENDSESSION: return 1;
        case WM_NCCALCSIZE: return calculate_client(window, l);
        case WM_NCHITTEST: return detail::default_hit_test(window, point_from_lparam(l));
        case WM_NCPAINT: detail::paint_default_frame(window); return 0;
        case WM_NCACTIVATE:
            // The whole window, frame included, is invalidated so it repaints in its new active or
            // inactive look.
            redraw_window(window, nullptr, RDW_INVALIDATE | RDW_FRAME);
            return 1;
        case WM_ERASEBKGND: return erase_background(window, w);
        case WM_PAINT: return paint_nothing(window);
        case WM_WINDOWPOSCHANGED: return position_changed(window, l);
        case WM_ACTIVATE: return activated(window, w);
        case WM_SETCURSOR: return set_cursor_for_hit(window, w, l);
        case WM_SYSKEYDOWN:
            // Alt+Space asks the top-level window for its system menu.
            if (w == VK_SPACE) send_message(get_ancestor_top_level(window), WM_SYSCOMMAND, SC_KEYMENU, ' ');
            return 0;
        case WM_NCLBUTTONDOWN:
            // lParam carries the cursor position, which system_command hands to the move loop.
            if (w == HTCAPTION) send_message(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, l);
            return 0;
        default: return 0;
    }
}

lresult call_window_proc(const window_proc& proc, hwnd window, std::uint32_t message, wparam w,
                         lparam l) {
    return proc ? proc(window, message, w, l) : def_window_proc(window, message, w, l);
}

}  // namespace wsl
