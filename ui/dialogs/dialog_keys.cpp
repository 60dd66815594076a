/*
 * Implements dialog keyboard handling. `tab_stops` collects the focusable controls, `move_focus`
 * cycles through them, and `press_enter` sends WM_COMMAND with BN_CLICKED for the focused push
 * button or the default one. `handle_dialog_key` acts only on WM_KEYDOWN and WM_CHAR messages
 * whose window lies inside the dialog. It also consumes the WM_CHAR of Tab, Enter and Escape, so
 * those characters do not reach the control.
 */
#include "ui/dialogs/dialog_keys.h"

#include <algorithm>
#include <vector>

#include "platform/wsl/wsl.h"

namespace qor::ui {
namespace {

std::uint32_t style_of(wsl::hwnd window) {
    return static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
}

// The order of this list is the Tab order that `move_focus` cycles through.
std::vector<wsl::hwnd> tab_stops(wsl::hwnd dialog) {
    std::vector<wsl::hwnd> stops;
    for (const wsl::hwnd child : wsl::child_windows(dialog)) {
        // A static text takes no input, so it never takes the focus.
        if ((style_of(child) & wsl::WS_TABSTOP) != 0 && wsl::is_window_visible(child) &&
            wsl::is_window_enabled(child) && wsl::detail::class_key(wsl::get_class_name(child)) != "static")
            stops.push_back(child);
    }
    return stops;
}

// The direct child of `dialog` holding `window`, 0 when it is outside.
wsl::hwnd control_holding(wsl::hwnd dialog, wsl::hwnd window) {
    while (window != 0 && wsl::get_parent(window) != dialog) window = wsl::get_parent(window);
    return window;
}

bool is_push_button(wsl::hwnd window) {
    if (wsl::detail::class_key(wsl::get_class_name(window)) != "button") return false;
    const std::uint32_t type = style_of(window) & wsl::BS_TYPEMASK;
    return type == wsl::BS_PUSHBUTTON || type == wsl::BS_DEFPUSHBUTTON;
}

void move_focus(wsl::hwnd dialog, bool backwards) {
    const std::vector<wsl::hwnd> stops = tab_stops(dialog);
    if (stops.empty()) return;
    // The focus may sit in a window nested inside a control, so the control holding it is looked
    // up.
    const wsl::hwnd current = control_holding(dialog, wsl::get_focus());
    const auto it = std::find(stops.begin(), stops.end(), current);
    std::size_t index = 0;
    if (it == stops.end()) {
        // When the focus is outside every stop, Tab starts at the first stop and Shift+Tab at the
        // last.
        index = backwards ? stops.size() - 1 : 0;
    } else {
        const auto at = static_cast<std::size_t>(it - stops.begin());
        // Example with 3 stops and the focus on index 0: forwards gives 1, backwards gives (0 + 3
        // - 1) % 3 = 2. Adding the size first keeps the unsigned index from going below zero.
        index = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
    }
    wsl::set_focus(stops[index]);
}

wsl::hwnd default_button(wsl::hwnd dialog) {
    for (const wsl::hwnd child : wsl::child_windows(dialog)) {
        if (is_push_button(child) && (style_of(child) & wsl::BS_TYPEMASK) == wsl::BS_DEFPUSHBUTTON)
            return child;
    }
    // Gives 0 when there is no IDOK control; `press_enter` then sends IDOK with no control handle.
    return wsl::get_dlg_item(dialog, wsl::IDOK);
}

void press_enter(wsl::hwnd dialog) {
    const wsl::hwnd focus = control_holding(dialog, wsl::get_focus());
    // A focused push button takes precedence over the default button.
    wsl::hwnd button = focus != 0 && is_push_button(focus) ? focus : default_button(dialog);
    std::intptr_t id = wsl::IDOK;
    if (button != 0) {
        // A disabled button swallows Enter, and nothing is sent.
        if (!wsl::is_window_enabled(button)) return;
        id = wsl::get_window_long(button, wsl::GWLP_ID);
    }
    wsl::send_message(dialog, wsl::WM_COMMAND, wsl::make_wparam(static_cast<std::uint16_t>(id), wsl::BN_CLICKED),
                      static_cast<wsl::lparam>(button));
}

bool wants_return(wsl::hwnd window) {
    const std::uint32_t style = style_of(window);
    return wsl::detail::class_key(wsl::get_class_name(window)) == "edit" &&
           (style & wsl::ES_MULTILINE) != 0 && (style & wsl::ES_WANTRETURN) != 0;
}

}  // namespace

bool handle_dialog_key(wsl::hwnd dialog, const wsl::msg& message) {
    // Thread messages (window 0) and messages for windows outside the dialog are left to the
    // caller.
    if (message.window == 0 || !wsl::is_within(message.window, dialog)) return false;
    const bool key_down = message.message == wsl::WM_KEYDOWN;
    const bool key_char = message.message == wsl::WM_CHAR;
    if (!key_down && !key_char) return false;
    switch (message.w) {
    case wsl::VK_TAB:
        // A negative key state means Shift is held, which makes the key Shift+Tab.
        if (key_down) move_focus(dialog, wsl::get_key_state(wsl::VK_SHIFT) < 0);
        return true;
    case wsl::VK_RETURN:
        // Left unhandled so the multi-line edit receives Enter itself.
        if (wants_return(message.window)) return false;
        if (key_down) press_enter(dialog);
        return true;
    case wsl::VK_ESCAPE:
        // Consumed without action here; the host's pre_translate has already posted WM_CLOSE for
        // the key-down.
        return true;
    default:
        return false;
    }
}

bool focus_first_control(wsl::hwnd dialog) {
    const std::vector<wsl::hwnd> stops = tab_stops(dialog);
    if (stops.empty()) return false;
    wsl::set_focus(stops.front());
    return true;
}

}  // namespace qor::ui
