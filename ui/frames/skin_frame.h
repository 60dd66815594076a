#pragma once
// Skinned windows: a window is skinned by replacing its procedure with one
// that paints its frame and client background from the skin and passes
// everything else on to the procedure it replaced. Each skinned window has
// one `skin_frame` record in the process's frame map, from skinning until
// WM_DESTROY or WM_NCDESTROY. All calls run on the thread that owns the
// window.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/region.h"
#include "platform/wsl/types.h"
#include "ui/frames/frame_config.h"
#include "ui/frames/title_buttons.h"

namespace qor::ui {

struct skin_frame {
    wsl::hwnd window = 0;
    wsl::window_proc previous;
    frame_config config;
    int state_index = 0;         // state of the "nca-" alias
    std::string caption;         // the title text (plain for now)
    std::vector<title_button> buttons;
    int hot = -1;                // hot title button, -1 none
    int pressed = -1;            // pressed title button, -1 none
    int tip_button = -1;         // the title button whose tooltip shows, -1 none
    int last_hit = -1;           // the last cursor hit-test code, -1 none
    int active = -10;            // the last activation flag, -10 unknown
    wsl::bitmap picture;         // the whole window as last rendered
    wsl::region nonclient_clip;  // window area minus client area (custom frame)
    wsl::rect window_rect;       // screen coordinates, as of the last rendering
    wsl::rect client_rect;

    title_geometry geometry() const;
    // Where the window is now (the stored rectangles are as of the last
    // rendering, which a move does not redo).
    wsl::rect current_window_rect() const;
    wsl::rect current_client_rect() const;
    // The window's style bits now.
    std::uint32_t style() const;
};

// Creates or reconfigures the window's record (see frame_config.h for the
// flags; a border or caption of -1 lets the layer choose). Null with the
// reason in `error` when the window does not exist or belongs to another
// thread.
skin_frame* skin_window(wsl::hwnd window, const std::string& frame_name, unsigned flags,
                        int border, int caption, std::string* error = nullptr);
// The existing record, else skin_window with the automatic flags.
skin_frame* get_or_skin_frame(wsl::hwnd window, const std::string& frame_name, int border,
                              int caption);
// A dialog: its record, skinning it and its "Edit" children first when it
// has none and skinning is enabled.
skin_frame* skin_dialog(wsl::hwnd window);
void skin_children(wsl::hwnd window);
// The record of a skinned window, null for others.
skin_frame* find_skin_frame(wsl::hwnd window);

// Gates skin_dialog; windows skinned before keep their skin.
void set_skinning_enabled(bool enabled);
bool skinning_enabled();

// Captioned windows only: stores the state index and frame name, renders
// and repaints. False for a window without a captioned record.
bool set_frame_view(wsl::hwnd window, int state_index, const std::string& frame_name);
// Stores the colour (see frame_config.h) and repaints.
bool set_frame_colour(wsl::hwnd window, std::int32_t colour);
// Renders the picture again and repaints.
bool repaint_frame(wsl::hwnd window);
// Changes one title button; a glyph of 0 or an empty tip key stays as it is.
bool update_title_button(wsl::hwnd window, int index, int glyph, std::string_view tip_key);

}  // namespace qor::ui
