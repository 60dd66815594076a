#pragma once
// Where a screen point lies on a captioned skinned window: the resize codes
// of the border band, the system-menu corner, title buttons (answered as
// HTBORDER, with the button found), the caption, the client area and the
// scroll-bar strips.

#include <cstdint>
#include <vector>

#include "platform/wsl/rect.h"
#include "ui/frames/title_buttons.h"

namespace qor::ui {

struct frame_hit_inputs {
    wsl::rect window;  // screen coordinates
    wsl::rect client;  // screen coordinates, scroll bars not included
    int border = 0;
    int caption = 0;
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    int scroll_width = 0;   // the vertical scroll bar's width (WS_VSCROLL)
    int scroll_height = 0;  // the horizontal scroll bar's height (WS_HSCROLL)
};

struct frame_hit {
    int code = 0;     // HT_ code
    int button = -1;  // the title button under the point, -1 none
};

frame_hit frame_hit_test(const frame_hit_inputs& in, const std::vector<title_button>& buttons,
                         wsl::point screen);

}  // namespace qor::ui
