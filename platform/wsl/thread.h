#pragma once
// Threads as the window-system calls see them.

#include "platform/wsl/types.h"

namespace wsl {

// The calling thread's id, the one post_thread_message takes.
thread_id current_thread_id();
// Creates the calling thread's message queue now rather than on its first
// window-system call, so that other threads can post to it from then on.
void ensure_message_queue();

}  // namespace wsl
