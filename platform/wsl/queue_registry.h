#pragma once
// The message queues of the process by thread id. A thread gets its queue
// on its first window-system call; when the thread ends, the queue is closed
// and removed, and windows the thread left behind are removed from the
// window table without calling their procedures (their owners may already
// be gone).

#include <memory>

#include "platform/wsl/message_queue.h"
#include "platform/wsl/types.h"

namespace wsl::detail {

// The calling thread's queue, created on first use.
const std::shared_ptr<message_queue>& current_queue();
// The queue of a thread, null when the thread has none (never made a
// window-system call, or has ended).
std::shared_ptr<message_queue> find_queue(thread_id thread);

}  // namespace wsl::detail
