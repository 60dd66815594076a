#pragma once
// The requests that network threads hand to the GUI thread. Each request is
// queued and announced by one window message (1090) to the main window, so
// that messages and requests stay in step: the GUI thread takes exactly one
// request per message.
//
// What the server and the other side send is offered, not posted: the queue
// takes it only while it holds less than request_queue_limit, so a peer that
// sends faster than the GUI thread handles cannot fill the memory. The
// program's own requests (status reports) are always taken.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/wsl/types.h"

namespace qor {

inline constexpr std::uint32_t request_message = 1090;
// The bytes a queue may hold before it refuses offered requests; each
// request counts its length plus request_cost_bytes.
inline constexpr std::size_t request_queue_limit = 1024 * 1024;
inline constexpr std::size_t request_cost_bytes = 64;

class request_queue {
public:
    // Any thread. Without a window (before it exists or after it is gone)
    // the request waits; the window takes it with a later message.
    void post(std::string request);
    // Any thread: queues a request from the network as post does, unless
    // the queue holds request_queue_limit bytes or more: then false, and the
    // request is dropped.
    bool offer(std::string request);
    // The bytes held, counted as for the limit.
    std::size_t held_bytes() const;
    // GUI thread: the oldest request, or none.
    std::optional<std::string> take();
    // GUI thread: the window that announcements go to; 0 stops them.
    void set_window(wsl::hwnd window);

private:
    // Queues `request` and announces it.
    void push(std::string request, std::unique_lock<std::mutex> guard);

    mutable std::mutex lock_;  // guards the fields below
    std::deque<std::string> requests_;
    std::size_t held_bytes_ = 0;
    wsl::hwnd window_ = 0;
};

}  // namespace qor
