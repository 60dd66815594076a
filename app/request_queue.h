#pragma once
// The requests that network threads hand to the GUI thread. Each request is
// queued and announced by one window message (1090) to the main window, so
// that messages and requests stay in step: the GUI thread takes exactly one
// request per message.

#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/wsl/types.h"

namespace qor {

inline constexpr std::uint32_t request_message = 1090;

class request_queue {
public:
    // Any thread. Without a window (before it exists or after it is gone)
    // the request waits; the window takes it with a later message.
    void post(std::string request);
    // GUI thread: the oldest request, or none.
    std::optional<std::string> take();
    // GUI thread: the window that announcements go to; 0 stops them.
    void set_window(wsl::hwnd window);

private:
    std::mutex lock_;  // guards both fields
    std::deque<std::string> requests_;
    wsl::hwnd window_ = 0;
};

}  // namespace qor
