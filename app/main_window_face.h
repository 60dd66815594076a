#pragma once
// The main window's face beyond its controls: the view that follows the
// session state (frame name, state index, the iconize title button) and the
// window status ("normal", "iconized", "minimized") that plugins learn of,
// with sticky placement. GUI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/main_window_requests.h"
#include "platform/wsl/types.h"

namespace qor {

// The status text of a window: "minimized" with WS_MINIMIZE, else
// "iconized" while iconized, else "normal".
std::string window_status_text(std::uint32_t style, bool iconized);

class main_window_face {
public:
    using log_function = std::function<void(const std::string&)>;

    main_window_face(wsl::hwnd window, bool client, log_function log);

    // Selects the view of the session state and, when it or the iconized
    // form changed, shows it. True when the frame changed.
    bool select_view(int connection_state, std::uint32_t gui_status, bool iconized);
    // Recomputes the status after a layout change: in sticky mode any status
    // but "minimized" puts the window back at the stored position. The new
    // text when it differs from the previous one.
    std::optional<std::string> update_status(const main_window_requests& requests);

    int view() const { return view_; }
    const std::string& frame_name() const { return frame_name_; }
    const std::string& status() const { return status_; }

private:
    wsl::hwnd window_;
    bool client_;
    log_function log_;
    int view_ = -100;  // none shown yet
    std::string frame_name_;
    std::string status_ = "normal";
};

}  // namespace qor
