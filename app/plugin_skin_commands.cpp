/*
 * Reads a plugin's skin command on the plugin's own thread into the command's skin_arguments, so
 * that the GUI thread later needs neither the packet nor the plugin's memory. read_skin_command
 * first handles the commands that name no window ("skin-thread", "skin-data", "skin-enable",
 * "plugin-active"). Every other command starts with a window handle, followed by arguments chosen
 * by name. Required arguments use mirn::pop and throw when missing. Optional ones use pop_or with
 * a default, or pop_optional, which stays empty. "skin-thread" for the calling thread is carried
 * out here and is never queued.
 */
#include "app/plugin_skin_commands.h"

#include <array>
#include <cstring>
#include <string_view>

#include "app/packet_arguments.h"
#include "platform/wsl/thread.h"
#include "ui/frames/dialog_hook.h"

namespace qor {
namespace {

// A name listed here but given no branch in read_skin_command, such as "skin-language" or
// "skin-repaint", gets only its window handle read.
constexpr std::array<std::string_view, 13> skin_command_names{
    "skin-data", "skin-language", "skin-window", "skin-repaint", "skin-enable", "skin-static", "skin-set-xform", "skin-button",
    "skin-button-image", "skin-button-tip", "rgn-window", "plugin-active", "skin-thread"};

// The handle travels in the packet as a 32-bit integer and is widened to wsl::hwnd.
wsl::hwnd pop_window(mirn::packet& args) { return static_cast<wsl::hwnd>(mirn::pop<std::int32_t>(args)); }

// The transform record lives in the plugin's memory, which may be freed
// after the command: its six floats are copied now.
std::optional<std::array<float, 6>> copy_transform(std::uint64_t address) {
    // An address of 0 leaves the transform empty, and apply_to_window then passes null to
    // set_static_transform.
    if (address == 0) return std::nullopt;
    std::array<float, 6> six{};
    // The 64-bit address goes through uintptr_t, and sizeof six bytes (the six floats) are copied
    // out of it.
    std::memcpy(six.data(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), sizeof six);
    return six;
}

// True when the hook is for another thread, which only that thread can
// install: the command then goes on to the GUI thread, which logs it.
bool skin_thread(skin_arguments& skin, mirn::packet& args) {
    // A missing thread id defaults to 0, which means the calling thread; a missing flag means
    // install.
    const auto thread = pop_or<std::int32_t>(args, 0);
    skin.enabled = pop_or<bool>(args, true);
    // The foreign thread's id is parked in skin.cell so that the GUI thread's refusal can name it.
    if (thread != 0 && static_cast<wsl::thread_id>(thread) != wsl::current_thread_id()) {
        skin.cell = thread;
        return true;
    }
    if (skin.enabled) {
        ui::install_dialog_hook();
    } else {
        ui::remove_dialog_hook();
    }
    // False tells run that the command is finished, so nothing is queued and the plugin gets 0.
    return false;
}

}  // namespace

// A linear scan of the thirteen names.
bool is_skin_command(const std::string& name) {
    for (std::string_view known : skin_command_names)
        if (known == name) return true;
    return false;
}

bool read_skin_command(window_command& command, mirn::packet& args) {
    skin_arguments& skin = command.skin;
    const std::string& name = command.name;
    // This is handled before the window pop, because its first argument is a thread id and not a
    // window.
    if (name == "skin-thread") return skin_thread(skin, args);
    if (name == "skin-data") {
        skin.file = mirn::pop<std::string>(args);
        skin.folder = pop_or<std::string>(args, "");
        skin.enabled = pop_or<bool>(args, true);
        return true;
    }
    if (name == "skin-enable" || name == "plugin-active") {
        // "plugin-active" requires its flag and throws without it, while "skin-enable" defaults to
        // true.
        skin.enabled = name == "plugin-active" ? mirn::pop<bool>(args) : pop_or<bool>(args, true);
        return true;
    }
    // Only skin commands reach this point, because run checks is_skin_command first.
    skin.window = pop_window(args);
    if (name == "skin-window") {
        skin.frame = pop_or<std::string>(args, "");
        // Defaults are flags 8, border and caption -1. The colour stays empty when absent, so a
        // frame colour is set only when one is given.
        skin.flags = static_cast<std::uint32_t>(pop_or<std::int32_t>(args, 8));
        skin.border = pop_or<std::int32_t>(args, -1);
        skin.caption = pop_or<std::int32_t>(args, -1);
        skin.colour = pop_optional<std::int32_t>(args);
    } else if (name == "skin-static") {
        skin.enabled = pop_or<bool>(args, true);
    } else if (name == "skin-set-xform") {
        skin.transform = copy_transform(mirn::pop<std::uint64_t>(args));
    } else if (name == "skin-button") {
        skin.frame = mirn::pop<std::string>(args);
        skin.image = pop_optional<std::int32_t>(args);
        skin.cell = pop_or<std::int32_t>(args, 0);
        skin.shift = pop_optional<std::int32_t>(args);
    } else if (name == "skin-button-image" || name == "rgn-window") {
        // The image is required for both commands because apply_to_window dereferences skin.image
        // for each of them.
        skin.image = mirn::pop<std::int32_t>(args);
        skin.cell = pop_or<std::int32_t>(args, 0);
        if (name == "skin-button-image") skin.tip = pop_optional<std::string>(args);
    } else if (name == "skin-button-tip") {
        // The tip is required here, and apply_to_window dereferences it without a check.
        skin.tip = mirn::pop<std::string>(args);
    }
    return true;
}

}  // namespace qor
