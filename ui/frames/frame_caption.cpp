// The caption handling of captioned skinned windows: title text, activation,
// hit test, hot and pressed title buttons, and caption drags.
#include <algorithm>

#include "platform/wsl/constants.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/send.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "ui/frames/frame_hit_test.h"
#include "ui/frames/frame_map.h"
#include "ui/frames/frame_proc.h"
#include "ui/frames/frame_render.h"
#include "ui/frames/tooltip.h"
#include "ui/menus/system_menu.h"

namespace qor::ui {
namespace {

// Hands the message to the window procedure that the skin frame replaced.
wsl::lresult pass_on(const skin_frame& frame, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    return wsl::call_window_proc(frame.previous, frame.window, message, w, l);
}

// Converts screen coordinates to ones relative to the window's outer rectangle. With the window at
// (100, 50), the screen point (130, 60) becomes (30, 10).
wsl::point in_window(const skin_frame& frame, wsl::point screen) {
    const wsl::rect bounds = frame.current_window_rect();
    return {screen.x - bounds.left, screen.y - bounds.top};
}

int button_under(const skin_frame& frame, wsl::point screen) {
    return title_button_at(frame.buttons, frame.style(), frame.geometry(), in_window(frame, screen));
}

// Tests only the square of the one button at `index`, unlike button_under, which searches all
// buttons.
bool button_holds(const skin_frame& frame, int index, wsl::point screen) {
    const title_button& b = frame.buttons[static_cast<std::size_t>(index)];
    return title_button_square(b, frame.geometry()).contains(in_window(frame, screen));
}

void redraw_buttons(const skin_frame& frame, int first, int second) {
    draw_title_button(frame, first);
    if (second != first) draw_title_button(frame, second);
}

// Answers the movement itself when it makes a title button hot.
std::optional<wsl::lresult> mouse_moved(skin_frame& frame, wsl::point screen, bool nonclient) {
    if (frame.hot >= 0 && !button_holds(frame, frame.hot, screen)) {
        const int old = frame.hot;
        frame.hot = -1;
        if (frame.pressed < 0) wsl::release_capture();
        draw_title_button(frame, old);
        hide_tooltip();
        frame.tip_button = -1;
        return std::nullopt;
    }
    if (!nonclient && frame.pressed < 0) return std::nullopt;
    const int button = button_under(frame, screen);
    if (button < 0) return std::nullopt;
    if (button != frame.hot) {
        const int old = frame.hot;
        frame.hot = button;
        // The capture is taken on hover, so leaving the button still arrives as a mouse move.
        if (frame.pressed < 0) wsl::set_capture(frame.window);
        redraw_buttons(frame, old, button);
    }
    return 0;
}

std::optional<wsl::lresult> button_down(skin_frame& frame, int code, std::uint32_t message,
                                        wsl::wparam w, wsl::lparam l) {
    // A press starts only on HTBORDER over a hot button with no press already active; anything
    // else goes to the old procedure.
    if (code == wsl::HTBORDER && frame.hot >= 0 && frame.pressed < 0) {
        frame.pressed = frame.hot;
        draw_title_button(frame, frame.pressed);
        return 0;
    }
    return pass_on(frame, message, w, l);
}

std::optional<wsl::lresult> button_up(skin_frame& frame, bool right, std::uint32_t message,
                                      wsl::wparam w, wsl::lparam l) {
    if (frame.hot < 0) wsl::release_capture();
    if (frame.pressed < 0) return pass_on(frame, message, w, l);
    const int pressed = frame.pressed, hot = frame.hot;
    // It is a click only when the release is over the button that was pressed. The button is
    // copied first, because the sent message may destroy the window and its frame record.
    if (pressed == hot) {
        const wsl::hwnd window = frame.window;
        const title_button button = frame.buttons[static_cast<std::size_t>(pressed)];
        hide_tooltip();
        wsl::release_capture();
        const wsl::wparam parameter =
            right && button.right_parameter != 0 ? button.right_parameter : button.parameter;
        wsl::send_message(window, button.message, parameter, 0);
        // The click may have ended the window (and its record with it).
        if (!wsl::is_window(window) || program_frames().find(window) == nullptr) return 0;
        frame.hot = -1;
        frame.last_hit = -1;
    }
    frame.pressed = -1;
    // Both the pressed button and the hot one are redrawn to clear the pressed look.
    redraw_buttons(frame, pressed, hot);
    return 0;
}

wsl::point cursor_of_client_message(const skin_frame& frame, wsl::lparam l) {
    wsl::point p = wsl::point_from_lparam(l);
    wsl::client_to_screen(frame.window, p);
    return p;
}

// Activates the window and moves it with the pointer from `at` (screen).
wsl::lresult start_move(skin_frame& frame, wsl::point at) {
    // Sending SC_MOVE | HTCAPTION with the pointer position starts a move from that point.
    if (wsl::get_active_window() != frame.window) wsl::set_active_window(frame.window);
    wsl::send_message(frame.window, wsl::WM_SYSCOMMAND, wsl::SC_MOVE | wsl::HTCAPTION,
                      wsl::point_to_lparam(at));
    return 0;
}

// Opens the system menu at `at` (screen); the chosen command reaches the
// window as WM_SYSCOMMAND, and the frame is redrawn when the window stays.
wsl::lresult open_system_menu(skin_frame& frame, wsl::point at) {
    const wsl::hwnd window = frame.window;
    hide_tooltip();
    track_system_menu(window, at);
    if (wsl::is_window(window)) {
        if (skin_frame* still = program_frames().find(window)) repaint_nonclient(*still);
    }
    return 0;
}

// Below the caption's icon, for the keyboard.
wsl::point below_icon(const skin_frame& frame) {
    // The menu point is at the left edge inside the border, just below the caption.
    const wsl::rect bounds = frame.current_window_rect();
    return {bounds.left + frame.config.border, bounds.top + frame.config.border + frame.config.caption};
}

// These hit codes do not call for a nonclient repaint when the pointer moves onto them.
bool is_quiet_code(int code) {
    return code == wsl::HTCLIENT || code == wsl::HTCAPTION || code == wsl::HTSYSMENU ||
           code == wsl::HTBORDER;
}

}  // namespace

// Gathers the frame's current rectangles, sizes and styles for the hit test. The tooltip is shown
// 23 pixels below the pointer only when it enters a different button, so it is not shown again on
// every move.
int caption_hit_test(skin_frame& frame, wsl::point screen) {
    frame_hit_inputs in;
    in.window = frame.current_window_rect();
    in.client = frame.current_client_rect();
    in.border = frame.config.border;
    in.caption = frame.config.caption;
    in.style = frame.style();
    in.ex_style = static_cast<std::uint32_t>(wsl::get_window_long(frame.window, wsl::GWL_EXSTYLE));
    in.scroll_width = wsl::get_system_metrics(wsl::SM_CXVSCROLL);
    in.scroll_height = wsl::get_system_metrics(wsl::SM_CYHSCROLL);
    const frame_hit hit = frame_hit_test(in, frame.buttons, screen);
    if (hit.button >= 0) {
        if (hit.button != frame.tip_button) {
            frame.tip_button = hit.button;
            show_tooltip(frame.buttons[static_cast<std::size_t>(hit.button)].tip_key,
                         {screen.x, screen.y + 23});
        }
    } else if (frame.tip_button >= 0) {
        frame.tip_button = -1;
        hide_tooltip();
    }
    return hit.code;
}

std::optional<wsl::lresult> caption_message(skin_frame& frame, std::uint32_t message,
                                            wsl::wparam w, wsl::lparam l) {
    using namespace wsl;
    switch (message) {
    // The old procedure runs first, so the window keeps its text. Then the text from lparam (empty
    // when null) is stored and the frame is rendered again.
    case WM_SETTEXT: {
        // The text is stored without touching WS_VISIBLE: our layer paints no
        // caption of its own, and hiding the window would unmap it.
        const lresult answer = pass_on(frame, message, w, l);
        frame.caption = l != 0 ? reinterpret_cast<const char*>(l) : "";
        render_frame(frame, true);
        repaint_nonclient(frame);
        return answer;
    }
    // The nonclient area is repainted only when the active state actually changes. The message is
    // answered with 1 here and never passed on.
    case WM_NCACTIVATE:
        if (static_cast<int>(w != 0) != frame.active) {
            frame.active = w != 0;
            repaint_nonclient(frame);
        }
        return 1;
    case WM_NCHITTEST:
        return caption_hit_test(frame, point_from_lparam(l));
    case WM_SETCURSOR: {
        const lresult answer = pass_on(frame, message, w, l);
        // The low word of lparam is the hit code, read as signed 16 bits so negative codes keep
        // their sign.
        const int code = static_cast<std::int16_t>(l & 0xFFFF);
        // The repaint happens when the pointer moves onto a new code that is not quiet, such as a
        // resize edge.
        if (code != frame.last_hit && !is_quiet_code(code)) repaint_nonclient(frame);
        frame.last_hit = code;
        return answer;
    }
    case WM_NCMOUSEMOVE:
        return mouse_moved(frame, point_from_lparam(l), true);
    case WM_MOUSEMOVE:
        return mouse_moved(frame, cursor_of_client_message(frame, l), false);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
        // A press on the caption moves the window and one on the icon opens the system menu; any
        // other code goes to button_down.
        if (static_cast<int>(w) == HTCAPTION) return start_move(frame, point_from_lparam(l));
        if (static_cast<int>(w) == HTSYSMENU) return open_system_menu(frame, point_from_lparam(l));
        return button_down(frame, static_cast<int>(w), message, w, l);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        // A press that came while a hot button held the capture arrives as a
        // client message; on the caption it still moves the window.
        const point at = cursor_of_client_message(frame, l);
        const int code = caption_hit_test(frame, at);
        // While a title button is pressed, the caption and the icon do not start a move or open
        // the menu.
        if (code == HTCAPTION && frame.pressed < 0) return start_move(frame, at);
        if (code == HTSYSMENU && frame.pressed < 0) return open_system_menu(frame, at);
        return button_down(frame, code, message, w, l);
    }
    case WM_SYSCOMMAND:
        // Alt+Space opens the system menu below the icon.
        if ((w & SC_COMMAND_MASK) == SC_KEYMENU && l == ' ' && (frame.style() & WS_SYSMENU))
            return open_system_menu(frame, below_icon(frame));
        return std::nullopt;
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // Only WM_RBUTTONUP counts as a right release; WM_NCRBUTTONUP is not routed here.
        return button_up(frame, message == WM_RBUTTONUP, message, w, l);
    default:
        return std::nullopt;
    }
}

}  // namespace qor::ui
