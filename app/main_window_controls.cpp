/*
 * Holds the table of the main window's 19 controls and the steps that use it. create_main_controls
 * makes each control hidden from the table, converting dialog units to pixels. apply_control_skins
 * gives the skinned buttons their images, tips and frames. show_main_controls shows or hides each
 * control for the connection state, using control_visible. The desk's plugin buttons are left to
 * their plugins.
 */
#include "app/main_window_controls.h"

#include "core/format.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/font.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"
#include "ui/widgets/button_control.h"
#include "ui/widgets/edit_control.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/static_control.h"

namespace qor {
namespace {

using wsl::rect;
namespace id = main_control;

// The style of every push button in the table. The action button adds BS_DEFPUSHBUTTON.
constexpr std::uint32_t push = wsl::WS_TABSTOP | wsl::BS_PUSHBUTTON;
constexpr std::uint32_t text = wsl::SS_LEFT;
// The session code has at most this many characters.
constexpr std::size_t code_field_limit = 20;

// Turns left, top, width, height into edges: units(145, 117, 21, 19) is {145, 117, 166, 136}.
rect units(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

}  // namespace

const std::vector<main_control_spec>& main_window_controls() {
    // One entry per control, created in this order. The image number, tip key and small-button
    // flag are given only for the small skinned buttons.
    static const std::vector<main_control_spec> controls{
        {id::close_program, ui::button_class_name, push, units(145, 117, 21, 19),
         control_shown::not_connected, 101, "TIP_CLOSE", true},
        {id::action, ui::button_class_name, push | wsl::BS_DEFPUSHBUTTON, units(5, 117, 95, 19),
         control_shown::not_connected},
        {id::end_session, ui::button_class_name, push, units(5, 34, 21, 19),
         control_shown::connected, 101, "TIP_CLOSE", true},
        {id::code_field, ui::edit_class_name, wsl::WS_TABSTOP | wsl::ES_AUTOHSCROLL,
         units(60, 92, 49, 14), control_shown::not_connected},
        {id::description, ui::static_class_name, text, units(7, 62, 159, 49),
         control_shown::always},
        {id::desktop_plugin, ui::button_class_name, push, units(34, 0, 62, 58),
         control_shown::desk_plugin},
        {id::logo, ui::static_class_name, wsl::SS_BITMAP, units(103, 1, 67, 57),
         control_shown::always},
        {id::file_transfer_plugin, ui::button_class_name, push, units(102, 41, 11, 9),
         control_shown::desk_plugin},
        {id::audio_plugin, ui::button_class_name, push, units(138, 41, 10, 8),
         control_shown::desk_plugin},
        {id::video_plugin, ui::button_class_name, push, units(117, 42, 14, 8),
         control_shown::desk_plugin},
        {id::chat_view, ui::static_class_name, text, units(1, 125, 171, 69),
         control_shown::connected},
        {id::chat_input, ui::edit_class_name, wsl::WS_TABSTOP | wsl::ES_AUTOHSCROLL,
         units(2, 198, 135, 21), control_shown::with_chat},
        {id::send_chat, ui::button_class_name, push, units(146, 201, 21, 19),
         control_shown::with_chat, 102, "TIP_SEND_CHAT", true},
        {id::code_label, ui::static_class_name, text, units(13, 90, 35, 19),
         control_shown::not_connected},
        {id::connection_time, ui::static_class_name, text, units(129, 102, 41, 9),
         control_shown::connected},
        {id::connected_label, ui::static_class_name, text, units(46, 102, 79, 9),
         control_shown::connected},
        {id::settings, ui::button_class_name, push, units(113, 117, 21, 19),
         control_shown::not_connected, 103, "TIP_SETTINGS", true},
        {id::settings_connected, ui::button_class_name, push, units(5, 6, 21, 19),
         control_shown::connected, 103, "TIP_SETTINGS", true},
        {id::plugin_dock, ui::static_class_name, text, units(0, 224, 175, 1),
         control_shown::always},
    };
    return controls;
}

bool control_visible(const main_control_spec& spec, bool connected) {
    switch (spec.shown) {
    case control_shown::always: return true;
    case control_shown::not_connected: return !connected;
    case control_shown::connected:
    // The chat controls follow the connected state like the other connected controls.
    case control_shown::with_chat: return connected;
    // Plugin buttons are never shown by this table.
    case control_shown::desk_plugin: return false;
    }
    // Reached only for a value outside the enum, which is treated as hidden.
    return false;
}

bool create_main_controls(wsl::hwnd window, std::string& error) {
    // The first class that fails to register stops the rest, thanks to short-circuiting.
    if (!ui::register_button_class() || !ui::register_edit_class() || !ui::register_static_class()) {
        error = "the control classes could not be registered: " + wsl::last_error();
        return false;
    }
    for (const main_control_spec& spec : main_window_controls()) {
        const rect place = wsl::dialog_units_to_pixels(spec.units);
        wsl::create_struct child;
        child.class_name = spec.class_name;
        // No WS_VISIBLE, so each control starts hidden until show_main_controls.
        child.style = wsl::WS_CHILD | spec.style;
        child.parent = window;
        child.id = spec.id;
        child.x = place.left;
        child.y = place.top;
        child.width = place.width();
        child.height = place.height();
        // Stops at the first control that cannot be made; the controls made before it stay.
        if (wsl::create_window(child) == 0) {
            error = (mirn::format("control %1% could not be made: %2%") % spec.id %
                     wsl::last_error()).str();
            return false;
        }
    }
    // Caps the session code field at code_field_limit (20) characters.
    wsl::send_message(wsl::get_dlg_item(window, id::code_field), wsl::EM_LIMITTEXT, code_field_limit, 0);
    return true;
}

void apply_control_skins(wsl::hwnd window, bool client) {
    // Small buttons take the frame "client" or "desk", and the action button takes that name with
    // "-big".
    const std::string small = client ? "client" : "desk";
    for (const main_control_spec& spec : main_window_controls()) {
        const wsl::hwnd control = wsl::get_dlg_item(window, spec.id);
        // Only controls that have a skin button get images, tips and frames.
        if (ui::find_skin_button(control) == nullptr) continue;
        if (spec.image != 0) ui::set_button_image(control, spec.image, 0);
        if (*spec.tip != '\0') ui::set_button_tip(control, spec.tip);
        if (spec.small_button) ui::set_button_frame(control, small);
    }
    // Set after the loop because the action button has no small_button flag and no image.
    ui::set_button_frame(wsl::get_dlg_item(window, id::action), small + "-big");
}

void show_main_controls(wsl::hwnd window, bool connected) {
    for (const main_control_spec& spec : main_window_controls()) {
        // The plugins show and hide their buttons themselves ("update-gui-itm").
        if (spec.shown == control_shown::desk_plugin) continue;
        const wsl::hwnd control = wsl::get_dlg_item(window, spec.id);
        const bool visible = control_visible(spec, connected);
        // Compares the current WS_VISIBLE bit with the wanted state, so only controls that change
        // are touched. SW_SHOWNA shows a control without activating it.
        const bool shown = (wsl::get_window_long(control, wsl::GWL_STYLE) & wsl::WS_VISIBLE) != 0;
        if (shown != visible)
            wsl::show_window(control, visible ? wsl::SW_SHOWNA : wsl::SW_HIDE);
    }
}

}  // namespace qor
