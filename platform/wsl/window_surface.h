#pragma once
// The pixels of a top-level window: a bitmap of the window's size that the
// window and its children paint into and the display backend shows. Painting
// happens on the windows' threads, showing on the GUI thread: the lock is
// held by each device context for its lifetime and by whoever reads the
// pixels.

#include <memory>
#include <mutex>

#include "platform/wsl/bitmap.h"
#include "platform/wsl/types.h"

namespace wsl::detail {

class window_surface {
public:
    std::recursive_mutex& lock() { return lock_; }
    // The pixels, at least `width` x `height` after the call: a new size
    // keeps what overlaps of the old pixels. Call with lock() held.
    bitmap& pixels(int width, int height);
    // Call with lock() held.
    bitmap& pixels() { return pixels_; }

private:
    std::recursive_mutex lock_;
    bitmap pixels_;  // guarded by lock_
};

// The surface of the top-level window that holds `window`, made on first use;
// null when the window does not exist.
std::shared_ptr<window_surface> surface_of(hwnd window);

}  // namespace wsl::detail
