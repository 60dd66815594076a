/*
 * Gives the main window its skinned look: reads the skin and the background brush, installs the
 * dialog hook and the tooltip, skins the window with the frame of its not-connected view, sizes it
 * so that its client area matches the normal form, and centres it. end_main_window_skin removes
 * the tooltip, the hook and the brush, so it pairs with skin_main_window on the GUI thread.
 */
#include "app/main_window_skin.h"

#include "platform/wsl/constants.h"
#include "platform/wsl/font.h"
#include "platform/wsl/geometry.h"
#include "platform/wsl/last_error.h"
#include "ui/frames/background_brush.h"
#include "ui/frames/dialog_hook.h"
#include "ui/frames/frame_views.h"
#include "ui/frames/skin_frame.h"
#include "ui/frames/tooltip.h"
#include "ui/frames/window_placement.h"
#include "ui/skin/skin_data.h"

namespace qor {
namespace {

// The normal form of the main window in dialog units.
constexpr wsl::rect main_form_units{0, 0, 176, 239};
// White, opaque: edit fields and texts on the client area get white behind them.
constexpr std::int32_t main_window_colour = 0x1FFFFFF;

}  // namespace

std::uint32_t main_window_style() {
    return wsl::WS_POPUP | wsl::WS_CAPTION | wsl::WS_SYSMENU | wsl::WS_MINIMIZEBOX;
}

wsl::size main_window_client_size() {
    const wsl::rect pixels = wsl::dialog_units_to_pixels(main_form_units);
    return {pixels.width(), pixels.height()};
}

bool load_program_skin(const std::string& folder, const std::function<void(const std::string&)>& log) {
    const bool read = ui::program_skin().read_skin_file(folder, ui::skin_file_name, true);
    if (!read) log("the skin could not be read from " + folder + ": windows and dialogs show no skin");
    std::string brush_error;
    if (!ui::load_background_brush(folder, brush_error))
        log("the background pattern could not be read: " + brush_error);
    return read;
}

void skin_main_window(wsl::hwnd window, bool client, const std::string& folder,
                      const std::function<void(const std::string&)>& log) {
    // The result is ignored here; a failed read was logged and skinning goes on.
    load_program_skin(folder, log);
    ui::install_dialog_hook();
    if (!ui::create_tooltip()) log("the tooltip window could not be made: " + wsl::last_error());
    const int view = ui::main_window_view(client, 0, 0);
    const std::string frame_name = ui::frame_name_of_view(view, false);
    std::string error;
    const ui::skin_frame* frame =
        ui::skin_window(window, frame_name, ui::frame_automatic, -1, -1, &error);
    // Without a frame the window keeps its size and place and gets no frame colour or view, while
    // the hook and the tooltip stay installed.
    if (frame == nullptr) {
        log("the main window could not be skinned: " + error);
        return;
    }
    ui::set_frame_colour(window, main_window_colour);
    const wsl::size inside = main_window_client_size();
    const int border = frame->config.border, caption = frame->config.caption;
    // The outer size adds the border on both sides and the caption once, e.g. a 300 x 400 client
    // with border 4 and caption 20 gives 308 x 428.
    wsl::set_window_pos(window, 0, 0, 0, inside.cx + 2 * border, inside.cy + 2 * border + caption,
                        wsl::SWP_NOMOVE | wsl::SWP_NOZORDER | wsl::SWP_NOACTIVATE);
    ui::set_frame_view(window, ui::frame_view_state(client), frame_name);
    ui::place_window(window, "center", log);
}

void end_main_window_skin() {
    ui::destroy_tooltip();
    ui::remove_dialog_hook();
    ui::free_background_brush();
}

}  // namespace qor
