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
// Below the dock area the chat form keeps this many pixels of frame.
constexpr int chat_bottom_margin = 6;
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
    if (!form.chat_shown) return {width, control_pixels(id::close_program).bottom + 1};
    return {width, send.bottom + control_pixels(id::plugin_dock).height() + chat_bottom_margin};
}

bool control_shown_in_form(int control, const main_window_form& form) {
    const main_control_spec* spec = find_spec(control);
    if (spec == nullptr) return false;
    if (form.iconized) return control == id::logo;
    if (spec->shown == control_shown::with_chat) return form.chat_shown;
    return control_visible(*spec, form.connected);
}

void apply_main_window_form(wsl::hwnd window, const main_window_form& form) {
    set_title_buttons(window, form.chat_shown || form.iconized);
    const wsl::hwnd input = wsl::get_dlg_item(window, id::chat_input);
    const bool input_was_shown = wsl::is_window_visible(input);
    for (const main_control_spec& spec : main_window_controls()) {
        const wsl::hwnd control = wsl::get_dlg_item(window, spec.id);
        const bool wanted = control_shown_in_form(spec.id, form);
        const bool shown = (wsl::get_window_long(control, wsl::GWL_STYLE) & wsl::WS_VISIBLE) != 0;
        if (shown != wanted) wsl::show_window(control, wanted ? wsl::SW_SHOWNA : wsl::SW_HIDE);
    }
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
