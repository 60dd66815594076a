#pragma once
// The default non-client area of a window, as its styles ask for it: the
// frame (WS_THICKFRAME 4 pixels, a dialog frame 3, WS_BORDER 1, plus 2 for
// WS_EX_CLIENTEDGE), the caption band (WS_CAPTION) and scroll-bar strips.
// Windows that draw their own frame answer WM_NCCALCSIZE and WM_NCHITTEST
// themselves; the default procedure uses these.

#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace wsl::detail {

// Shrinks a window rectangle to the client rectangle the styles leave.
rect default_client_rect(std::uint32_t style, std::uint32_t ex_style, const rect& window_rect);
// The HT code of a screen point for a window with the default frame.
int default_hit_test(hwnd window, point screen);
// Paints the default frame and caption through a window context.
void paint_default_frame(hwnd window);

}  // namespace wsl::detail
