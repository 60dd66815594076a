#pragma once
// The seam between the window system and what shows it. The window system
// keeps windows, queues, timers and the windows' pixels itself and tells the
// backend what changed; a backend with a display puts windows on the screen
// and feeds input into the owners' queues (through input.h), the headless one
// has nothing to show.
//
// The backend is installed once at start, before the first window; its calls
// come on the owner thread of the window concerned unless stated.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/wsl/cursor.h"
#include "platform/wsl/rect.h"
#include "platform/wsl/types.h"

namespace wsl {

class backend {
public:
    virtual ~backend() = default;

    virtual const char* name() const = 0;

    virtual void window_created(hwnd window) = 0;
    virtual void window_destroyed(hwnd window) = 0;
    virtual void visibility_changed(hwnd window, bool visible) = 0;
    // A top-level window moved, changed size, z-order or shape.
    virtual void geometry_changed(hwnd window) = 0;
    // New pixels were painted into a top-level window's surface. May come
    // from any thread that paints.
    virtual void surface_changed(hwnd window) = 0;

    // The cursor's shape changed (any thread); nothing to show without a display.
    virtual void cursor_changed(cursor_shape) {}

    // The clipboard's text (any thread); this one keeps it in the process.
    virtual bool set_clipboard_text(const std::string& utf8) {
        std::lock_guard guard(clipboard_lock_);
        clipboard_ = utf8;
        return true;
    }
    virtual std::optional<std::string> clipboard_text() {
        std::lock_guard guard(clipboard_lock_);
        return clipboard_;
    }

    // The whole screen and its usable part, in screen coordinates.
    virtual rect screen_rect() const = 0;
    virtual rect work_area() const = 0;

    // Shows a modal message box (MB_ flags in `type`) and returns the ID of
    // the answer, or 0 when the box could not be shown.
    virtual int message_box(hwnd owner, const std::string& text, const std::string& caption,
                            std::uint32_t type) = 0;

private:
    std::mutex clipboard_lock_;               // guards clipboard_
    std::optional<std::string> clipboard_;  // the process's own clipboard
};

// The installed backend; the headless one until another is installed.
std::shared_ptr<backend> current_backend();
// Replaces the backend; null puts the headless one back.
void install_backend(std::shared_ptr<backend> replacement);

}  // namespace wsl
