/*
 * Keeps each plugin's dock window with its height in pixels. On lay_out it stacks the docks from
 * the top of the main window's dock area, tells each one its place through the hooks, and resizes
 * the area to the height of the stack. allocate and forget keep the map current, and lay_out also
 * drops windows that no longer exist.
 */
#include "app/bottom_docks.h"

#include <vector>

#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/wsl.h"
#include "plugins/host/plugin_events.h"

namespace qor {
namespace {

// The control's rectangle in its parent's client coordinates.
std::optional<wsl::rect> client_rect_of(wsl::hwnd parent, wsl::hwnd control) {
    wsl::rect screen;
    if (!wsl::get_window_rect(control, screen)) return std::nullopt;
    wsl::point top_left{screen.left, screen.top}, bottom_right{screen.right, screen.bottom};
    wsl::screen_to_client(parent, top_left);
    wsl::screen_to_client(parent, bottom_right);
    return wsl::rect{top_left.x, top_left.y, bottom_right.x, bottom_right.y};
}

}  // namespace

void bottom_docks::allocate(const std::string& plugin, wsl::hwnd window, int height_units) {
    // Dialog units are converted as a rectangle, and only its bottom, the height in pixels, is
    // kept. Allocating the same window again replaces its plugin and height.
    const int pixels = wsl::dialog_units_to_pixels({0, 0, 0, height_units}).bottom;
    docks_[window] = {plugin, pixels};
}

bool bottom_docks::forget(wsl::hwnd window) { return docks_.erase(window) != 0; }

std::optional<int> bottom_docks::height_of(wsl::hwnd window) const {
    const auto found = docks_.find(window);
    if (found == docks_.end()) return std::nullopt;
    return found->second.height;
}

bool bottom_docks::lay_out(wsl::hwnd main_window) {
    const wsl::hwnd area_window = wsl::get_dlg_item(main_window, dock_area_id);
    const std::optional<wsl::rect> area = area_window != 0 ? client_rect_of(main_window, area_window) : std::nullopt;
    if (!area) return false;
    // A dock window that was destroyed takes no place.
    std::erase_if(docks_, [](const auto& entry) { return !wsl::is_window(entry.first); });
    // Plugins byte-wise from the last to the first; each plugin's docks by
    // ascending handle.
    std::map<std::string, std::vector<wsl::hwnd>> by_plugin;
    for (const auto& [window, dock] : docks_) by_plugin[dock.plugin].push_back(window);
    int offset = 0;
    // Reverse map order places plugins with byte-wise later names higher in the area.
    for (auto plugin = by_plugin.rbegin(); plugin != by_plugin.rend(); ++plugin) {
        const bool connected = hooks_.connected(plugin->first);
        for (wsl::hwnd window : plugin->second) {
            // Docks of a plugin without a connected instance are hidden and add nothing to offset,
            // so they take no space.
            if (!connected) {
                wsl::show_window(window, wsl::SW_HIDE);
                continue;
            }
            const int height = docks_.at(window).height;
            // Handles are cast to 32-bit integers for the event packet, and the x, width and
            // height come straight from the area and the dock.
            hooks_.deliver(plugin->first,
                           make_event("bottom-dock", static_cast<std::int32_t>(main_window),
                                      static_cast<std::int32_t>(window), area->left,
                                      area->top + offset + top_margin, area->width(), height));
            // With heights 40 and 30, the docks are told tops area.top+2 and area.top+47, and
            // offset ends at 80, the trailing gap included.
            offset += height + gap;
        }
    }
    // The area is resized and the main window told only when its height differs, so repeating
    // lay_out with nothing changed calls no status_changed.
    if (area->top + offset != area->bottom) {
        wsl::move_window(area_window, area->left, area->top, area->width(), offset, false);
        hooks_.status_changed();
    }
    return true;
}

}  // namespace qor
