#pragma once
// Sending: a message delivered to a window's procedure with its answer.
//
// To a window of the calling thread the procedure is called directly. To a
// window of another thread the message is queued for that thread and the
// sender waits until the owner has answered it; while it waits, the sender
// answers messages that other threads send to it, so two threads that send
// to each other do not deadlock. The owner answers sent messages whenever it
// asks for messages (get_message, peek_message) or waits for a send of its own.

#include <cstdint>

#include "platform/wsl/types.h"

namespace wsl {

// The procedure's answer; 0 with last_error when the window does not exist,
// is destroyed before it answered, or its thread has ended.
lresult send_message(hwnd window, std::uint32_t message, wparam w, lparam l);

namespace detail {
// Answers every message other threads have sent to the calling thread.
void answer_sent_messages();
}  // namespace detail

}  // namespace wsl
