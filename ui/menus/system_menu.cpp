/*
 * Builds each window's system menu on demand from its style and state, then appends extra entries
 * kept in a process-wide table keyed by window handle. A mutex guards that table, so additions can
 * be set and forgotten from any thread. track_system_menu builds the menu, runs it and delivers
 * the choice itself.
 */
#include "ui/menus/system_menu.h"

#include <map>
#include <mutex>

#include "platform/wsl/constants.h"
#include "platform/wsl/send.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "platform/wsl/window_show.h"
#include "ui/menus/menu_tracking.h"

namespace qor::ui {
namespace {

struct additions_table {
    std::mutex lock;  // guards entries
    std::map<wsl::hwnd, menu> entries;
};

additions_table& additions() {
    // Created on first use and shared by every window.
    static additions_table table;
    return table;
}

}  // namespace

menu system_menu_of(wsl::hwnd window) {
    const auto style = static_cast<std::uint32_t>(wsl::get_window_long(window, wsl::GWL_STYLE));
    const bool minimized = wsl::is_iconic(window);
    const bool maximized = wsl::is_zoomed(window);
    menu m;
    // Restore's last argument holds when the window is in its normal state. Minimize's holds when
    // the window is already minimized.
    m.add_item(wsl::SC_RESTORE, system_menu_restore, false, !minimized && !maximized);
    // Minimize appears only with WS_MINIMIZEBOX.
    if (style & wsl::WS_MINIMIZEBOX) m.add_item(wsl::SC_MINIMIZE, system_menu_minimize, false, minimized);
    m.add_item(wsl::SC_CLOSE, system_menu_close);
    std::lock_guard guard(additions().lock);
    const auto found = additions().entries.find(window);
    // Additions always come after Close.
    if (found != additions().entries.end()) m.append(found->second);
    return m;
}

void set_system_menu_additions(wsl::hwnd window, menu extra) {
    std::lock_guard guard(additions().lock);
    // Replaces any earlier additions of the window.
    additions().entries[window] = std::move(extra);
}

void forget_system_menu(wsl::hwnd window) {
    std::lock_guard guard(additions().lock);
    // Does nothing when the window added nothing.
    additions().entries.erase(window);
}

std::uintptr_t track_system_menu(wsl::hwnd window, wsl::point at) {
    // A local copy, which outlives the tracking that reads it.
    const menu m = system_menu_of(window);
    const std::uintptr_t command =
        track_popup_menu(m, wsl::TPM_RIGHTBUTTON | wsl::TPM_RETURNCMD, at, window);
    // TPM_RETURNCMD posts nothing, so the command is sent here. This happens only if the window
    // still exists after the menu closes.
    if (command != 0 && wsl::is_window(window)) wsl::send_message(window, wsl::WM_SYSCOMMAND, command, 0);
    return command;
}

}  // namespace qor::ui
