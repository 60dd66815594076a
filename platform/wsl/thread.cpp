/*
 * Thread ids come from core; asking for the current queue creates it when needed.
 */
#include "platform/wsl/thread.h"

#include "core/thread.h"
#include "platform/wsl/queue_registry.h"

namespace wsl {

thread_id current_thread_id() { return static_cast<thread_id>(mirn::current_thread_id()); }

void ensure_message_queue() { detail::current_queue(); }

}  // namespace wsl
