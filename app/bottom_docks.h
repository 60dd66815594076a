#pragma once
// The plugins' bottom docks: windows that plugins place, one above the
// other, in the main window's dock area (control 1068). A dock of a plugin
// with a connected instance is told its place ("bottom-dock"); the others
// are hidden. The area then takes the docks' total height. GUI thread.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/wsl/types.h"

namespace qor {

struct dock_hooks {
    // Whether the plugin has a connected instance.
    std::function<bool(const std::string& plugin)> connected;
    // Delivers an event packet to the plugin.
    std::function<void(const std::string& plugin, const std::string& packet)> deliver;
    // The dock area changed its height: the main window lays itself out.
    std::function<void()> status_changed;
};

class bottom_docks {
public:
    static constexpr int dock_area_id = 1068;
    static constexpr int top_margin = 2;  // above each dock
    static constexpr int gap = 5;         // between docks

    explicit bottom_docks(dock_hooks hooks) : hooks_(std::move(hooks)) {}

    // Records the plugin's dock window with its height in dialog units.
    void allocate(const std::string& plugin, wsl::hwnd window, int height_units);
    // Forgets a destroyed dock window; false when it was none.
    bool forget(wsl::hwnd window);
    std::optional<int> height_of(wsl::hwnd window) const;
    // Places the docks in the main window's dock area; false when the main
    // window has no dock area.
    bool lay_out(wsl::hwnd main_window);

private:
    struct dock {
        std::string plugin;
        int height = 0;  // pixels
    };

    const dock_hooks hooks_;
    std::map<wsl::hwnd, dock> docks_;  // by window handle, ascending
};

}  // namespace qor
