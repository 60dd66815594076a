/*
 * A drop-down list combo box. Each window's items and selection live in
 * control_state<combo_box_items>. The window text is always rewritten through def_window_proc to
 * the selected item, and WM_SETTEXT from outside is refused. Arrow, Home and End keys step or jump
 * the selection, and F4, Alt+Down or a click pop up a menu of the items. A user change sends
 * CBN_SELCHANGE to the parent, while CB_SETCURSEL updates the text without notifying. paint draws
 * the frame, the arrow square and the selected text, highlighted when focused.
 */
#include "ui/widgets/combo_box.h"

#include "platform/wsl/brush.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/dc.h"
#include "platform/wsl/default_proc.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/input.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/send.h"
#include "platform/wsl/system_metrics.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_class.h"
#include "platform/wsl/window_data.h"
#include "ui/menus/menu_tracking.h"
#include "ui/widgets/combo_box_items.h"
#include "ui/widgets/control_class.h"
#include "ui/widgets/edit_control.h"
#include "ui/widgets/control_state.h"

namespace qor::ui {
namespace {

// The virtual-key code of F4.
constexpr std::uint32_t f4_key = 0x73;
constexpr int arrow_width = 16;  // the arrow's square on the right

control_state<combo_box_items>& states() {
    static auto* instance = new control_state<combo_box_items>;
    return *instance;
}

// The window text follows the selection, so that the dialog's results and
// WM_GETTEXT read the selected item.
void show_selection(wsl::hwnd window, const combo_box_items& items) {
    const std::string text = items.selected_text();
    // Goes straight to def_window_proc because this class's own WM_SETTEXT stores nothing.
    wsl::def_window_proc(window, wsl::WM_SETTEXT, 0, reinterpret_cast<wsl::lparam>(text.c_str()));
    wsl::invalidate_rect(window, nullptr, false);
}

void selection_made(wsl::hwnd window, const combo_box_items& items) {
    show_selection(window, items);
    const wsl::hwnd parent = wsl::get_parent(window);
    if (parent == 0) return;
    const auto id = static_cast<std::uint16_t>(wsl::get_window_long(window, wsl::GWLP_ID));
    wsl::send_message(parent, wsl::WM_COMMAND, wsl::make_wparam(id, static_cast<std::uint16_t>(wsl::CBN_SELCHANGE)),
                      static_cast<wsl::lparam>(window));
}

// Drops the items below the field and selects the one chosen.
void drop_list(wsl::hwnd window, combo_box_items& items) {
    if (items.count() == 0) return;
    menu list;
    // Menu ids are index + 1, because 0 is read below as nothing chosen. Example: choosing the
    // third item returns 3 and selects index 2.
    for (std::size_t i = 0; i < items.count(); ++i) list.add_item(i + 1, items.text(i), items.selected() == i);
    wsl::rect client;
    wsl::get_client_rect(window, client);
    wsl::point below{0, client.bottom};
    // The menu opens at the field's bottom-left corner, converted to screen coordinates.
    wsl::client_to_screen(window, below);
    const std::uintptr_t chosen = track_popup_menu(list, wsl::TPM_RETURNCMD, below, window);
    // Re-choosing the current item sends no notification.
    if (chosen == 0 || items.selected() == chosen - 1) return;
    if (items.select(chosen - 1)) selection_made(window, items);
}

void on_key(wsl::hwnd window, combo_box_items& items, wsl::wparam key) {
    bool changed = false;
    switch (key) {
    case wsl::VK_UP:
    case wsl::VK_LEFT: changed = items.step(-1); break;
    case wsl::VK_DOWN:
    case wsl::VK_RIGHT: changed = items.step(1); break;
    // Home and End select only when the selection would move, and the count check keeps count() -
    // 1 from wrapping around on an empty list.
    case wsl::VK_HOME: changed = items.count() > 0 && items.selected() != 0 && items.select(0); break;
    case wsl::VK_END:
        changed = items.count() > 0 && items.selected() != items.count() - 1 && items.select(items.count() - 1);
        break;
    // F4 returns at once because drop_list notifies on its own.
    case f4_key: drop_list(window, items); return;
    default: return;
    }
    if (changed) selection_made(window, items);
}

// A down arrow centred in `square`, drawn as rows of shrinking width.
void paint_arrow(wsl::dc& context, const wsl::rect& square, wsl::colour colour) {
    constexpr int half_width = 4;
    const int centre_x = (square.left + square.right) / 2;
    const int top = (square.top + square.bottom) / 2 - half_width / 2;
    // Rows 0 to 4 are 9, 7, 5, 3 and 1 pixels wide, spanning from two rows above the square's
    // middle to two rows below.
    for (int row = 0; row <= half_width; ++row) {
        const int reach = half_width - row;
        context.fill_rect({centre_x - reach, top + row, centre_x + reach + 1, top + row + 1}, colour);
    }
}

void paint(wsl::hwnd window, wsl::dc& context) {
    const combo_box_items& items = states().of(window);
    wsl::rect client;
    wsl::get_client_rect(window, client);
    context.select_font(wsl::dialog_font());
    context.set_bk_colour(wsl::get_sys_color(wsl::COLOR_WINDOW));
    context.set_text_colour(wsl::get_sys_color(wsl::COLOR_WINDOWTEXT));
    const wsl::hwnd parent = wsl::get_parent(window);
    const auto brush = parent ? static_cast<wsl::hbrush>(wsl::send_message(
                                    parent, wsl::WM_CTLCOLOREDIT, wsl::dc_to_wparam(&context),
                                    static_cast<wsl::lparam>(window)))
                              : 0;
    if (brush == 0 || !wsl::fill_rect(context, client, brush)) {
        // Setting and restoring the background colour reads the current one, which the parent's
        // WM_CTLCOLOREDIT handler may have changed.
        const wsl::colour background = context.set_bk_colour(0);
        context.set_bk_colour(background);
        context.fill_rect(client, background);
    }
    // Read after the parent's colour message and before the focus highlight, so the arrow uses the
    // normal text colour.
    const wsl::colour ink = context.text_colour();
    context.frame_rect(client, wsl::get_sys_color(wsl::COLOR_BTNSHADOW));
    const wsl::rect arrow{client.right - arrow_width, client.top + 1, client.right - 1, client.bottom - 1};
    context.fill_rect(arrow, wsl::get_sys_color(wsl::COLOR_BTNFACE));
    paint_arrow(context, arrow, ink);
    // The highlight covers from one margin in to just left of the arrow; the text is then inset
    // one more margin inside it.
    wsl::rect text{client.left + edit_margin, client.top + 1, arrow.left - 1, client.bottom - 1};
    if (wsl::get_focus() == window) {
        context.fill_rect(text, wsl::get_sys_color(wsl::COLOR_HIGHLIGHT));
        context.set_text_colour(wsl::get_sys_color(wsl::COLOR_HIGHLIGHTTEXT));
    }
    context.set_bk_mode(wsl::TRANSPARENT);
    text.left += edit_margin;
    context.draw_text(items.selected_text(), text,
                      wsl::DT_LEFT | wsl::DT_VCENTER | wsl::DT_SINGLELINE | wsl::DT_NOPREFIX | wsl::DT_END_ELLIPSIS);
}

// CB_SETCURSEL: the index, or CB_ERR for -1 (no selection) and for an index
// past the last item (the selection then stays).
wsl::lresult set_selection(wsl::hwnd window, combo_box_items& items, wsl::wparam w) {
    // wParam is read as signed, so -1 means no selection.
    const auto index = static_cast<std::intptr_t>(w);
    const bool none = index < 0;
    // Example: with 3 items, index 5 fails and returns CB_ERR with the selection kept. Index -1
    // clears the selection, updates the text and still answers CB_ERR.
    if (!items.select(none ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(index))))
        return combo_box_error;
    show_selection(window, items);
    return none ? combo_box_error : index;
}

std::optional<wsl::lresult> handle(wsl::hwnd window, std::uint32_t message, wsl::wparam w, wsl::lparam l) {
    combo_box_items& items = states().of(window);
    switch (message) {
    case wsl::WM_CREATE:
        // The text is set from the items on creation; nullopt lets creation go on as usual.
        show_selection(window, items);
        return std::nullopt;
    case wsl::CB_ADDSTRING:
        // A null string pointer is added as an empty item.
        return static_cast<wsl::lresult>(items.add(l != 0 ? reinterpret_cast<const char*>(l) : ""));
    case wsl::CB_GETCOUNT: return static_cast<wsl::lresult>(items.count());
    case wsl::CB_GETCURSEL:
        return items.selected() ? static_cast<wsl::lresult>(*items.selected()) : combo_box_error;
    case wsl::CB_SETCURSEL: return set_selection(window, items, w);
    case wsl::CB_RESETCONTENT:
        items.clear();
        show_selection(window, items);
        return 0;
    case wsl::WM_SETTEXT:
        // The text is the selection's: a drop-down list takes no other.
        return 0;
    case wsl::WM_KEYDOWN:
        on_key(window, items, w);
        return 0;
    case wsl::WM_SYSKEYDOWN:
        // Only Alt+Down drops the list; other system keys are not handled here.
        if (w != wsl::VK_DOWN) return std::nullopt;
        drop_list(window, items);
        return 0;
    case wsl::WM_LBUTTONDOWN:
        // A click anywhere in the control takes focus and drops the list.
        if (wsl::get_focus() != window) wsl::set_focus(window);
        drop_list(window, items);
        return 0;
    case wsl::WM_SETFOCUS:
    case wsl::WM_KILLFOCUS:
        wsl::invalidate_rect(window, nullptr, false);
        return 0;
    default:
        return std::nullopt;
    }
}

}  // namespace

bool register_combo_box_class() {
    return register_control_class(combo_box_class_name,
                                  {handle, paint, [](wsl::hwnd window) { states().forget(window); }});
}

}  // namespace qor::ui
