#pragma once
// Posting: a message appended to a thread's queue, from any thread, without
// waiting. Messages one thread posts to one queue arrive in posting order.

#include <cstdint>

#include "platform/wsl/types.h"

namespace wsl {

// To the queue of the window's owner thread; window 0 posts a thread message
// to the calling thread. False with last_error when the window does not exist
// or its thread has ended.
bool post_message(hwnd window, std::uint32_t message, wparam w, lparam l);
// A message without a window to another thread's queue. False with
// last_error when the thread has no queue (it never made a window-system
// call, or it has ended).
bool post_thread_message(thread_id thread, std::uint32_t message, wparam w, lparam l);
// Asks the calling thread's message loop to end: get_message answers false
// with WM_QUIT and the exit code once no posted message is waiting.
void post_quit_message(int exit_code);

}  // namespace wsl
