#pragma once
// Rendering a skinned window's picture and copying it to the screen.

#include "platform/wsl/dc.h"
#include "ui/frames/skin_frame.h"

namespace qor::ui {

// The client area in screen coordinates.
wsl::rect client_rect_on_screen(wsl::hwnd window);
// Renders the picture (unless `forced`, only when the window's size
// changed), shapes the window from it when the record asks for that, and
// repaints the window when the shape changed.
void render_frame(skin_frame& frame, bool forced);
// Copies the picture into a context on the client area.
void paint_client(const skin_frame& frame, wsl::dc& context);
// Copies the picture into the non-client area and draws the title buttons.
void paint_nonclient(const skin_frame& frame);
// Draws one title button over its square of the picture.
void draw_title_button(const skin_frame& frame, int index);
// Paints the non-client area again (WM_NCPAINT at once).
void repaint_nonclient(const skin_frame& frame);

}  // namespace qor::ui
