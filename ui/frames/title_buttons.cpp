/*
 * Decides which title buttons a style shows and where they sit. default_title_buttons lists the
 * candidates, exists_for filters them by the window's style, title_button_square places each one
 * by its position, and title_button_at hit-tests them in list order.
 */
#include "ui/frames/title_buttons.h"

#include "platform/wsl/constants.h"
#include "platform/wsl/system_metrics.h"

namespace qor::ui {

bool title_button::exists_for(std::uint32_t style) const {
    const bool required = (style & required_style) == required_style;
    // An excluded mask of 0 excludes nothing; otherwise the button disappears only when every
    // excluded bit is set.
    const bool excluded = excluded_style != 0 && (style & excluded_style) == excluded_style;
    return required && !excluded;
}

std::vector<title_button> default_title_buttons(std::uint32_t style) {
    using namespace wsl;
    if ((style & WS_CAPTION) != WS_CAPTION) return {};
    // With a maximize box, the minimize at position 1 is excluded and the one at position 2
    // applies, so minimize sits left of maximize or restore. Close has no requirement and exists
    // for every captioned style.
    return {
        {0, glyph_close, 0, 0, WM_SYSCOMMAND, SC_CLOSE, 0, "TIP_TITLE_CLOSE"},
        {1, glyph_restore, WS_MAXIMIZE | WS_MAXIMIZEBOX, 0, WM_SYSCOMMAND, SC_RESTORE, 0,
         "TIP_TITLE_RESTORE"},
        {1, glyph_maximize, WS_MAXIMIZEBOX, WS_MAXIMIZE, WM_SYSCOMMAND, SC_MAXIMIZE, 0,
         "TIP_TITLE_MAXIMIZE"},
        {1, glyph_minimize, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WM_SYSCOMMAND, SC_MINIMIZE, 0,
         "TIP_TITLE_MINIMIZE"},
        {2, glyph_minimize, WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, WM_SYSCOMMAND, SC_MINIMIZE, 0,
         "TIP_TITLE_MINIMIZE"},
    };
}

wsl::rect title_button_square(const title_button& button, const title_geometry& frame) {
    // Squares step leftwards by one side per position; with border 4 and caption 20, position 0
    // starts at window_width minus 27 and y = (20 + 4 - 22) / 2 = 1.
    int x_offset = title_button_side * button.position + frame.border + title_button_side;
    int y = (frame.caption + frame.border - 22) / 2;
    if (frame.tool_window) {
        y = wsl::get_system_metrics(wsl::SM_CYSMCAPTION) - 12;
        x_offset = 11 * button.position - wsl::get_system_metrics(wsl::SM_CXSMICON) +
                   wsl::get_system_metrics(wsl::SM_CXSIZE) + 11;
    }
    return wsl::rect_of_size(frame.window_width - x_offset, y, title_button_side,
                             title_button_side);
}

int title_button_at(const std::vector<title_button>& buttons, std::uint32_t style,
                    const title_geometry& frame, wsl::point window_point) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const title_button& b = buttons[i];
        if (b.clickable() && b.exists_for(style) &&
            title_button_square(b, frame).contains(window_point)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace qor::ui
