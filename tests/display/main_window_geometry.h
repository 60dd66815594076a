#pragma once
// Where the main window shows on the test's screen before any session: its
// short form (down to the close button) centred on the screen, inside a
// 7-pixel border and a 21-pixel caption band.

#include "platform/wsl/font.h"
#include "platform/wsl/rect.h"

namespace display_test {

inline constexpr int test_screen_width = 1280, test_screen_height = 1024;
inline constexpr int main_border = 7, main_caption = 21;

// The client area without a session reaches 1 pixel and the border past the
// send button's right edge (167 dialog units), and 6 pixels below the close
// button (136 dialog units).
inline wsl::size main_window_client_without_session() {
    const wsl::rect corner = wsl::dialog_units_to_pixels({0, 0, 167, 136});
    return {corner.right + 1 + main_border, corner.bottom + 6};
}

// The whole window, centred on the screen.
inline wsl::rect centred_main_window() {
    const wsl::size client = main_window_client_without_session();
    const int width = client.cx + 2 * main_border, height = client.cy + 2 * main_border + main_caption;
    return wsl::rect_of_size((test_screen_width - width) / 2, (test_screen_height - height) / 2, width, height);
}

}  // namespace display_test
