/*
 * Window procedure and painting for the Button class. Each window's pressed flag, check value and
 * image are kept in one process-wide map keyed by handle. They are read as a copy and written back
 * under a mutex. handle changes this state on mouse, keyboard and BM_ messages and invalidates the
 * window so paint redraws it, and click notifies the parent with BN_CLICKED. The third callback
 * given to register_control_class removes the window's entry.
 */
#include "ui/widgets/button_control.h"

#include <optional>

#include <map>
#include <mutex>

#include "platform/wsl/brush.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/owner_draw.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"
#include "ui/widgets/control_class.h"

namespace qor::ui {
namespace {

struct button_state {
    bool pressed = false;  // held down with the mouse or the space bar
    // Holds whatever BM_SETCHECK last passed, not only the BST_ values.
    std::uintptr_t check = BST_UNCHECKED;
    std::intptr_t image = 0;  // BM_SETIMAGE's bitmap address
};

// Buttons may belong to any thread; each entry is touched by its owner.
class button_states {
public:
    button_state get(wsl::hwnd window) {
        std::lock_guard guard(mutex_);
        // operator[] inserts a default entry for an unknown window, so a first read yields an
        // unchecked, unpressed button. A change is a get followed by a put, two separate locked
        // steps.
        return states_[window];
    }
    void put(wsl::hwnd window, const button_state& state) {
        std::lock_guard guard(mutex_);
        states_[window] = state;
    }
    void forget(wsl::hwnd window) {
        std::lock_guard guard(mutex_);
        states_.erase(window);
    }

private:
    std::mutex mutex_;
    std::map<wsl::hwnd, button_state> states_;  // guarded by mutex_
};

button_states& states() {
    // Allocated once and never deleted, so the map stays usable however late a button is handled.
    static auto* instance = new button_states;
    return *instance;
}

std::uint32_t type_of(wsl::hwnd window) {
    return static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE)) &
           wsl::BS_TYPEMASK;
}

void set_pressed(wsl::hwnd window, bool pressed) {
    button_state state = states().get(window);
    // An unchanged state causes no redraw, so repeated key-downs or mouse moves do not repaint.
    if (state.pressed == pressed) return;
    state.pressed = pressed;
    states().put(window, state);
    wsl::invalidate_rect(window, nullptr, false);
}

void click(wsl::hwnd window) {
    button_state state = states().get(window);
    const std::uint32_t type = type_of(window);
    if (type == wsl::BS_AUTOCHECKBOX || type == wsl::BS_AUTO3STATE) {
        // Toggles between checked and unchecked only. Example: a three-state value of 2 is not
        // BST_CHECKED, so a click makes it checked.
        state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    } else if (type == wsl::BS_AUTORADIOBUTTON) {
        state.check = BST_CHECKED;
    }
    states().put(window, state);
    wsl::invalidate_rect(window, nullptr, false);
    const wsl::hwnd parent = wsl::get_parent(window);
    // The id is cut to 16 bits because it travels in the low word of wParam, beside BN_CLICKED in
    // the high word.
    const auto id = static_cast<std::uint16_t>(wsl::get_window_long(window, wsl::GWLP_ID));
    if (parent != 0)
        wsl::send_message(parent, wsl::WM_COMMAND, wsl::make_wparam(id, wsl::BN_CLICKED),
                          static_cast<wsl::lparam>(window));
}

// Translates the button's state into the ODS_ bits that WM_DRAWITEM carries to the parent.
std::uint32_t item_state(wsl::hwnd window, const button_state& state) {
    std::uint32_t bits = 0;
    if (state.pressed) bits |= wsl::ODS_SELECTED;
    if (state.check == BST_CHECKED) bits |= wsl::ODS_CHECKED;
    if (wsl::get_focus() == window) bits |= wsl::ODS_FOCUS;
    if (!wsl::is_window_enabled(window)) bits |= wsl::ODS_DISABLED;
    return bits;
}

// A plain face: the parent's button colour brush (else the face colour), a
// frame, a box for check boxes and radio buttons, and the text.
void paint_plain(wsl::hwnd window, wsl::dc& context, const wsl::rect& area,
                 const button_state& state) {
    const wsl::hwnd parent = wsl::get_parent(window);
    const auto brush = parent != 0 ? static_cast<wsl::hbrush>(wsl::send_message(
                                         parent, wsl::WM_CTLCOLORBTN, wsl::dc_to_wparam(&context),
                                         static_cast<wsl::lparam>(window)))
                                   : 0;
    // The face colour is used when the parent returns no brush or the brush fill fails.
    if (brush == 0 || !wsl::fill_rect(context, area, brush))
        context.fill_rect(area, wsl::get_sys_color(wsl::COLOR_BTNFACE));
    const std::uint32_t type = type_of(window);
    wsl::rect text_area = area;
    const bool boxed = type == wsl::BS_CHECKBOX || type == wsl::BS_AUTOCHECKBOX ||
                       type == wsl::BS_RADIOBUTTON || type == wsl::BS_AUTORADIOBUTTON ||
                       type == wsl::BS_3STATE || type == wsl::BS_AUTO3STATE;
    if (boxed) {
        // A 13-pixel box is centred vertically. Example: an area 21 high puts its top 4 pixels
        // down, and a check fills the inner 7x7 square. The text starts 18 pixels right, past the
        // box.
        const int top = area.top + (area.height() - 13) / 2;
        const wsl::rect box{area.left, top, area.left + 13, top + 13};
        context.fill_rect(box, wsl::rgb(255, 255, 255));
        context.frame_rect(box, 0);
        if (state.check == BST_CHECKED) context.fill_rect({box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, 0);
        text_area.left += 18;
    } else if (type != wsl::BS_GROUPBOX) {
        // Push buttons get a frame that turns black while pressed; group boxes get none.
        context.frame_rect(area, state.pressed ? 0 : wsl::get_sys_color(wsl::COLOR_BTNSHADOW));
    }
    if (!wsl::is_window_enabled(window)) context.set_text_colour(wsl::get_sys_color(wsl::COLOR_GRAYTEXT));
    context.set_bk_mode(wsl::TRANSPARENT);
    const std::uint32_t align = boxed || type == wsl::BS_GROUPBOX ? wsl::DT_LEFT : wsl::DT_CENTER;
    context.draw_text(wsl::get_window_text(window), text_area,
                      align | wsl::DT_VCENTER | wsl::DT_SINGLELINE);
}

void paint(wsl::hwnd window, wsl::dc& context) {
    wsl::rect area;
    wsl::get_client_rect(window, area);
    const button_state state = states().get(window);
    if (type_of(window) != wsl::BS_OWNERDRAW) return paint_plain(window, context, area, state);
    wsl::draw_item_struct item;
    item.control_id = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWLP_ID));
    item.item_state = item_state(window, state);
    item.item = window;
    item.context = &context;
    item.item_rect = area;
    // An owner-drawn button without a parent is left unpainted.
    if (const wsl::hwnd parent = wsl::get_parent(window))
        wsl::send_message(parent, wsl::WM_DRAWITEM, item.control_id,
                          reinterpret_cast<wsl::lparam>(&item));
}

bool inside(wsl::hwnd window, wsl::lparam l) {
    wsl::rect area;
    wsl::get_client_rect(window, area);
    return area.contains(wsl::point_from_lparam(l));
}

std::optional<wsl::lresult> handle(wsl::hwnd window, std::uint32_t message, wsl::wparam w,
                                   wsl::lparam l) {
    switch (message) {
    // A double click counts as a press. Capture makes the moves and the release arrive even
    // outside the button.
    case wsl::WM_LBUTTONDOWN:
    case wsl::WM_LBUTTONDBLCLK:
        if (wsl::get_focus() != window) wsl::set_focus(window);
        wsl::set_capture(window);
        set_pressed(window, true);
        return 0;
    case wsl::WM_MOUSEMOVE:
        // While captured, leaving the client area unpresses the button and coming back presses it
        // again.
        if (wsl::get_capture() == window) set_pressed(window, inside(window, l));
        return 0;
    case wsl::WM_LBUTTONUP: {
        if (wsl::get_capture() != window) return 0;
        // Read before releasing capture and unpressing, since set_pressed below clears the flag. A
        // click needs both the press and a release inside the client area.
        const bool was_pressed = states().get(window).pressed;
        wsl::release_capture();
        set_pressed(window, false);
        if (was_pressed && inside(window, l)) click(window);
        return 0;
    }
    case wsl::WM_CAPTURECHANGED:
        set_pressed(window, false);
        return 0;
    case wsl::WM_KEYDOWN:
        if (w == wsl::VK_SPACE) set_pressed(window, true);
        return 0;
    case wsl::WM_KEYUP:
        // The click happens only if the button is still pressed, so a capture change or mouse
        // release in between cancels it.
        if (w == wsl::VK_SPACE && states().get(window).pressed) {
            set_pressed(window, false);
            click(window);
        }
        return 0;
    case wsl::BM_CLICK:
        click(window);
        return 0;
    case wsl::BM_GETCHECK:
        return static_cast<wsl::lresult>(states().get(window).check);
    case wsl::BM_SETCHECK: {
        button_state state = states().get(window);
        // The value is stored as given, with no range check.
        state.check = w;
        states().put(window, state);
        wsl::invalidate_rect(window, nullptr, false);
        return 0;
    }
    case wsl::BM_GETSTATE: {
        const button_state state = states().get(window);
        // Combines the stored check value with BST_PUSHED and BST_FOCUS, which are derived live.
        return static_cast<wsl::lresult>(state.check | (state.pressed ? BST_PUSHED : 0) |
                                         (wsl::get_focus() == window ? BST_FOCUS : 0));
    }
    case wsl::BM_GETIMAGE:
        return states().get(window).image;
    case wsl::BM_SETIMAGE: {
        button_state state = states().get(window);
        // BM_SETIMAGE answers with the previous image address.
        const wsl::lresult old = state.image;
        state.image = l;
        states().put(window, state);
        wsl::invalidate_rect(window, nullptr, false);
        return old;
    }
    case wsl::WM_SETFOCUS:
    case wsl::WM_KILLFOCUS:
    case wsl::WM_ENABLE:
        wsl::invalidate_rect(window, nullptr, false);
        return 0;
    case wsl::WM_SETTEXT: {
        // The default procedure stores the text first, so the repaint shows the new text.
        const wsl::lresult answer = wsl::def_window_proc(window, message, w, l);
        wsl::invalidate_rect(window, nullptr, false);
        return answer;
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

bool register_button_class() {
    return register_control_class(
        button_class_name, {handle, paint, [](wsl::hwnd window) { states().forget(window); }});
}

}  // namespace qor::ui
