#pragma once
// The backend without a display: windows exist only in the window system
// (they paint into their surfaces, which save_window_png can write), the
// screen is a fixed 1280 x 1024, and a message box is logged (category
// "wsl") and answered with its default button at once.

#include "platform/wsl/backend.h"

namespace wsl {

class headless_backend : public backend {
public:
    const char* name() const override { return "headless"; }

    // Nothing is on a screen, so there is nothing to create, remove or show.
    void window_created(hwnd) override {}
    void window_destroyed(hwnd) override {}
    void visibility_changed(hwnd, bool) override {}
    void geometry_changed(hwnd) override {}
    void surface_changed(hwnd) override {}

    rect screen_rect() const override { return {0, 0, 1280, 1024}; }
    rect work_area() const override { return screen_rect(); }

    int message_box(hwnd owner, const std::string& text, const std::string& caption,
                    std::uint32_t type) override;
};

}  // namespace wsl
