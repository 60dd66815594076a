/*
 * Tracks the main window's view and status. select_view maps the session state to a view and frame
 * name and swaps the iconize title button. It re-applies the frame only when the view or frame
 * name changed. update_status derives "normal", "iconized" or "minimized" from the window style,
 * moves a sticky window back to its stored position, and reports the text only when it changed.
 */
#include "app/main_window_face.h"

#include <utility>

#include "platform/wsl/constants.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_data.h"
#include "ui/frames/frame_views.h"
#include "ui/frames/skin_frame.h"
#include "ui/frames/window_placement.h"

namespace qor {
namespace {

// The title button that iconizes the normal form and restores the iconized one.
constexpr int iconize_button = 2;
constexpr int iconize_glyph = 7;
constexpr int restore_glyph = 4;

}  // namespace

std::string window_status_text(std::uint32_t style, bool iconized) {
    // WS_MINIMIZE wins over the iconized flag, so a minimized iconized window reads "minimized".
    if (style & wsl::WS_MINIMIZE) return "minimized";
    return iconized ? "iconized" : "normal";
}

main_window_face::main_window_face(wsl::hwnd window, bool client, log_function log)
    : window_(window), client_(client), log_(std::move(log)) {}

bool main_window_face::select_view(int connection_state, std::uint32_t gui_status,
                                   bool iconized) {
    const int view = ui::main_window_view(client_, connection_state, gui_status);
    const std::string frame_name = ui::frame_name_of_view(view, iconized);
    // Nothing is redone when both match. view_ starts at -100 and frame_name_ empty, so the first
    // call goes on unless both are equal to those.
    if (view == view_ && frame_name == frame_name_) return false;
    view_ = view;
    frame_name_ = frame_name;
    if (iconized) {
        // The iconized form's title button restores, and the normal form's button iconizes.
        ui::update_title_button(window_, iconize_button, restore_glyph, "TIP_TITLE_RESTORE");
    } else {
        ui::update_title_button(window_, iconize_button, iconize_glyph, "TIP_TITLE_ICONIZE");
    }
    // A frame that cannot be set is only logged: the new view is already recorded, and the call
    // still returns true.
    if (!ui::set_frame_view(window_, ui::frame_view_state(client_), frame_name))
        log_("the main window shows no view \"" + frame_name + "\": it has no skinned caption");
    return true;
}

std::optional<std::string> main_window_face::update_status(const main_window_requests& requests) {
    const auto style = static_cast<std::uint32_t>(wsl::get_window_long(window_, wsl::GWL_STYLE));
    const std::string status = window_status_text(style, requests.iconized);
    // Sticky placement runs on every call that has a stored position, unless the window is
    // minimized, even when the status text is unchanged.
    if (requests.sticky && status != "minimized" && requests.pos)
        ui::place_window(window_, *requests.pos, log_);
    // Callers get the text only when it differs from the last one.
    if (status == status_) return std::nullopt;
    status_ = status;
    return status;
}

}  // namespace qor
