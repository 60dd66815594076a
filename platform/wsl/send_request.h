#pragma once
// A message sent to a window of another thread: the sender waits on its own
// queue until the window's thread has answered it.

#include <cstdint>
#include <memory>

#include "platform/wsl/types.h"

namespace wsl::detail {

class message_queue;

struct send_reply {
    lresult result = 0;
    bool delivered = false;  // false when the window or its thread was gone
};

struct send_request {
    hwnd window = 0;
    std::uint32_t message = 0;
    wparam w = 0;
    lparam l = 0;
    std::shared_ptr<message_queue> sender;  // the queue the sender waits on
    // Guarded by the sender queue's mutex: set once, by message_queue::answer.
    bool answered = false;
    send_reply reply;
};

}  // namespace wsl::detail
