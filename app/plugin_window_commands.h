#pragma once
// The commands with which plugins change the main window: menus
// ("append-menu", "update-menu-id", "update-menu-itm", "remove-menu"), the
// plugin buttons ("update-gui-itm"), the video dock ("start-dock",
// "end-dock"), the bottom docks ("allocate-bottom-dock") and the skin
// commands (plugin_skin_commands). A plugin gives them on any thread: `run` reads the arguments
// there (a malformed packet throws, before anything changed), allocates the
// command id a new menu item answers with, queues the command and wakes the
// GUI thread, which takes the queue and applies it (plugin_window_effects).

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/packet.h"
#include "platform/wsl/types.h"

namespace qor {

// The arguments of the skin commands (plugin_skin_commands).
struct skin_arguments {
    wsl::hwnd window = 0;
    std::string file, folder;        // "skin-data"
    std::string frame;               // "skin-window", "skin-button"
    std::optional<std::string> tip;  // "skin-button-image", "skin-button-tip"
    std::uint32_t flags = 8;         // "skin-window"
    std::int32_t border = -1, caption = -1;
    std::optional<std::int32_t> colour;  // "skin-window"
    std::optional<std::int32_t> image;   // a texture number
    std::int32_t cell = 0;
    std::optional<std::int32_t> shift;   // "skin-button"
    bool enabled = true;  // "skin-enable"; "skin-static": opaque; "plugin-active": active
    // "skin-set-xform": the plugin's six floats, copied when the command ran.
    std::optional<std::array<float, 6>> transform;
};

struct window_command {
    std::string name;
    std::string caller;
    std::string path;    // menus
    std::string text;    // menus: the item's text; "update-gui-itm": the button's name
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::uint32_t mask = 0;   // "update-gui-itm"
    std::uint32_t value = 0;  // "update-gui-itm"
    std::int32_t height = 0;  // "allocate-bottom-dock", dialog units
    skin_arguments skin;      // also the dock window of "allocate-bottom-dock"
};

class plugin_window_commands {
public:
    // The request that wakes the GUI thread to apply the queue.
    static constexpr const char* apply_request = "plugin_host_window_commands";

    // `allocate_id`: one new command id of the plugin (0 when they ran out);
    // `wake`: posts apply_request to the GUI thread. Both any thread.
    plugin_window_commands(std::function<std::uint32_t(const std::string&)> allocate_id,
                           std::function<void()> wake);

    // Any thread.
    static bool handles(const std::string& name);
    // Reads `name`'s arguments from `args`, queues the command and answers
    // as the plugin expects: a new item's id (-1 without a text), else 0.
    // Throws mirn::exception when a required argument is missing.
    int run(const std::string& caller, const std::string& name, mirn::packet& args);

    // GUI thread: the queued commands, oldest first.
    std::vector<window_command> take();

private:
    void queue(window_command command);

    const std::function<std::uint32_t(const std::string&)> allocate_id_;
    const std::function<void()> wake_;
    std::mutex lock_;  // guards pending_
    std::vector<window_command> pending_;
};

}  // namespace qor
