/*
 * Carries out, on the GUI thread, the skin commands that read_skin_command queued. apply sorts
 * them. Commands without a window act on the program skin, the global skinning switch, or a
 * plugin's registered button. Every other command must name a live window before apply_to_window
 * and its helpers run it. buttons_ maps a plugin name to its toolbar button; it is filled through
 * set_plugin_button and emptied through forget_plugin_button. Each failure goes to refuse, which
 * logs the command's name, its caller and a reason.
 */
#include "app/plugin_skin_effects.h"

#include "app/plugin_skin_commands.h"
#include "platform/wsl/window.h"
#include "ui/frames/skin_frame.h"
#include "ui/frames/texture_region.h"
#include "ui/rich_text/skin_static.h"
#include "ui/skin/skin_data.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/window_language.h"

namespace qor {

// Registering again replaces the plugin's earlier button.
void plugin_skin_effects::set_plugin_button(const std::string& plugin, wsl::hwnd button) { buttons_[plugin] = button; }

// Erasing a plugin that has no button does nothing.
void plugin_skin_effects::forget_plugin_button(const std::string& plugin) { buttons_.erase(plugin); }

bool plugin_skin_effects::apply(const window_command& command) {
    // Returning false lets plugin_window_effects try its own commands.
    if (!is_skin_command(command.name)) return false;
    if (command.name == "skin-data") {
        // The skin logs why a file cannot be read.
        if (!ui::program_skin().read_skin_file(command.skin.folder, command.skin.file, command.skin.enabled))
            refuse(command, "the skin file \"" + command.skin.file + "\" cannot be read");
    } else if (command.name == "skin-enable") {
        ui::set_skinning_enabled(command.skin.enabled);
    } else if (command.name == "plugin-active") {
        plugin_active(command);
    } else if (command.name == "skin-thread") {
        // A "skin-thread" reaches this thread only when it named another thread, whose hook this
        // thread cannot install, so the command is only logged with the id kept in skin.cell.
        refuse(command, "thread " + std::to_string(command.skin.cell) +
                            " is not the calling thread; a thread installs its dialog hook itself");
    } else if (!wsl::is_window(command.skin.window)) {
        refuse(command, "window " + std::to_string(command.skin.window) + " does not exist");
    } else {
        apply_to_window(command);
    }
    // True even after a refusal, so that the caller does not treat the command as one of its own.
    return true;
}

void plugin_skin_effects::apply_to_window(const window_command& command) {
    const skin_arguments& skin = command.skin;
    const std::string& name = command.name;
    if (name == "skin-window") {
        skin_window(command);
    } else if (name == "skin-language") {
        ui::apply_language(skin.window);
    } else if (name == "skin-repaint") {
        if (!ui::repaint_frame(skin.window)) refuse(command, "the window's frame is not skinned");
    } else if (name == "skin-static") {
        // A null control from create is skipped without a log; the enabled flag chooses whether
        // the static is opaque.
        if (ui::skin_static* control = ui::skin_static::create(skin.window)) control->set_opaque(skin.enabled);
    } else if (name == "skin-set-xform") {
        // An empty transform is passed as null.
        if (!ui::set_static_transform(skin.window, skin.transform ? skin.transform->data() : nullptr))
            refuse(command, "the window has no skinned static");
    } else if (name == "skin-button") {
        skin_button(command);
    } else if (name == "skin-button-image") {
        // Dereferencing the image is safe because read_skin_command required it. The tip is set
        // even when the image fails, and the tip's result goes unchecked.
        if (!ui::set_button_image(skin.window, *skin.image, skin.cell))
            refuse(command, "the button is not skinned or texture " + std::to_string(*skin.image) + " is unknown");
        if (skin.tip) ui::set_button_tip(skin.window, *skin.tip);
    } else if (name == "skin-button-tip") {
        if (!ui::set_button_tip(skin.window, *skin.tip)) refuse(command, "the button is not skinned");
    } else if (name == "rgn-window") {
        if (!ui::region_from_texture(skin.window, *skin.image, skin.cell))
            refuse(command, "texture " + std::to_string(*skin.image) + " is unknown");
    }
}

void plugin_skin_effects::skin_window(const window_command& command) {
    const skin_arguments& skin = command.skin;
    std::string error;
    // On failure skin_window returns null and leaves its reason in error, which is logged
    // unchanged.
    if (ui::skin_window(skin.window, skin.frame, skin.flags, skin.border, skin.caption, &error) == nullptr) {
        refuse(command, error);
        return;
    }
    // The colour is applied only after the frame exists.
    if (skin.colour) ui::set_frame_colour(skin.window, *skin.colour);
}

void plugin_skin_effects::skin_button(const window_command& command) {
    const skin_arguments& skin = command.skin;
    // Checking the control first keeps the frame, image and shift calls off windows that are not
    // skinnable buttons.
    if (ui::skin_button_control(skin.window) == nullptr) {
        refuse(command, "the window is not a button that can be skinned");
        return;
    }
    ui::set_button_frame(skin.window, skin.frame);
    // The image is optional. If it fails, the frame set just before stays, and the shift is still
    // applied.
    if (skin.image && !ui::set_button_image(skin.window, *skin.image, skin.cell))
        refuse(command, "texture " + std::to_string(*skin.image) + " is unknown");
    if (skin.shift) ui::set_pressed_shift(skin.window, *skin.shift);
}

void plugin_skin_effects::plugin_active(const window_command& command) {
    // command.caller is the plugin's name, and buttons_ is keyed the same way, for example
    // "video".
    const auto button = buttons_.find(command.caller);
    if (button == buttons_.end()) return;  // a plugin without a button
    // An inactive plugin has its button image cleared; an active one shows active_texture at cell
    // 0.
    if (!command.skin.enabled) {
        ui::clear_button_image(button->second);
    } else if (!ui::set_button_image(button->second, active_texture, 0)) {
        refuse(command, "the button is not skinned or texture " + std::to_string(active_texture) + " is unknown");
    }
}

void plugin_skin_effects::refuse(const window_command& command, const std::string& reason) {
    // For example: "skin-repaint of plugin video ignored: the window's frame is not skinned".
    log_(command.name + " of plugin " + command.caller + " ignored: " + reason);
}

}  // namespace qor
