#include "app/main_window_forms.h"

#include <algorithm>

#include "app/main_window_controls.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/focus.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"

namespace qor {
namespace {

namespace id = main_control;

// The iconized form: the logo corner in dialog units.
constexpr wsl::rect iconized_units{0, 0, 71, 74};
// The logo's area in the iconized form (the normal form has it on the
// right, outside the iconized window), same size as its normal area.
constexpr wsl::rect iconized_logo_units{2, 8, 69, 65};
// Below its last control (the dock area, or the close button without the
// chat) the window keeps this many pixels, so that the buttons do not touch
// the frame.
constexpr int bottom_margin = 6;
// The title buttons minimise and iconize: present only when they can act.
constexpr std::uint32_t form_title_buttons = wsl::WS_MINIMIZEBOX | wsl::WS_MAXIMIZEBOX;

const main_control_spec* find_spec(int control) {
    const auto& all = main_window_controls();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [control](const main_control_spec& s) { return s.id == control; });
    return found == all.end() ? nullptr : &*found;
}

wsl::rect control_pixels(int control) {
    const main_control_spec* spec = find_spec(control);
    return spec ? wsl::dialog_units_to_pixels(spec->units) : wsl::rect{};
}

void set_title_buttons(wsl::hwnd window, bool present) {
    const auto style = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
    const std::uint32_t wanted = present ? (style | form_title_buttons) : (style & ~form_title_buttons);
    if (wanted != style) wsl::set_window_long(window, wsl::GWL_STYLE, static_cast<std::intptr_t>(wanted));
}

// Moves the logo between its normal area and the iconized one, keeping its
// place inside the area (the logo's loader centres it there).
void move_logo(wsl::hwnd window, bool into_iconized) {
    const wsl::rect normal = control_pixels(id::logo);
    const wsl::rect iconized = wsl::dialog_units_to_pixels(iconized_logo_units);
    const int sign = into_iconized ? 1 : -1;
    const wsl::hwnd logo = wsl::get_dlg_item(window, id::logo);
    wsl::rect place;
    if (!wsl::get_window_rect(logo, place)) return;
    wsl::point corner{place.left, place.top};
    wsl::screen_to_client(window, corner);
    wsl::set_window_pos(logo, 0, corner.x + sign * (iconized.left - normal.left),
                        corner.y + sign * (iconized.top - normal.top), 0, 0,
                        wsl::SWP_NOSIZE | wsl::SWP_NOZORDER | wsl::SWP_NOACTIVATE);
}

}  // namespace

main_window_form choose_main_window_form(bool connected, bool old_peer, bool iconized) {
    main_window_form form;
    form.connected = connected;
    form.iconized = iconized;
    form.chat_shown = connected && !old_peer && !iconized;
    return form;
}

wsl::size form_client_size(const main_window_form& form, int frame_border) {
    if (form.iconized) {
        const wsl::rect pixels = wsl::dialog_units_to_pixels(iconized_units);
        return {pixels.width(), pixels.height()};
    }
    const wsl::rect send = control_pixels(id::send_chat);
    const int width = send.right + 1 + frame_border;
    if (!form.chat_shown) return {width, control_pixels(id::close_program).bottom + bottom_margin};
    return {width, send.bottom + control_pixels(id::plugin_dock).height() + bottom_margin};
}

bool chat_restores_window(const std::vector<main_action>& connect_actions, bool minimized, bool iconized) {
    if (!minimized && !iconized) return false;
    return std::none_of(connect_actions.begin(), connect_actions.end(), [](const main_action& action) {
        return action.key == "expand" && action.value == "manual";
    });
}

bool control_shown_in_form(int control, const main_window_form& form) {
    const main_control_spec* spec = find_spec(control);
    if (spec == nullptr) return false;
    if (form.iconized) return control == id::logo;
    if (spec->shown == control_shown::with_chat) return form.chat_shown;
    return control_visible(*spec, form.connected);
}

void main_window_layout::apply(const main_window_form& form) {
    const wsl::hwnd window = window_;
    set_title_buttons(window, form.chat_shown || form.iconized);
    const wsl::hwnd input = wsl::get_dlg_item(window, id::chat_input);
    const bool input_was_shown = wsl::is_window_visible(input);
    for (const main_control_spec& spec : main_window_controls()) {
        const wsl::hwnd control = wsl::get_dlg_item(window, spec.id);
        const bool wanted = control_shown_in_form(spec.id, form);
        const bool shown = (wsl::get_window_long(control, wsl::GWL_STYLE) & wsl::WS_VISIBLE) != 0;
        if (shown != wanted) wsl::show_window(control, wanted ? wsl::SW_SHOWNA : wsl::SW_HIDE);
    }
    if (form.iconized != iconized_) move_logo(window, form.iconized);
    iconized_ = form.iconized;
    wsl::rect outside, inside;
    if (wsl::get_window_rect(window, outside) && wsl::get_client_rect(window, inside)) {
        const int frame_width = outside.width() - inside.width();
        const wsl::size client = form_client_size(form, frame_width / 2);
        wsl::set_window_pos(window, 0, 0, 0, client.cx + frame_width,
                            client.cy + outside.height() - inside.height(),
                            wsl::SWP_NOMOVE | wsl::SWP_NOZORDER | wsl::SWP_FRAMECHANGED);
    }
    if (form.chat_shown && !input_was_shown) wsl::set_focus(input);
}

}  // namespace qor
