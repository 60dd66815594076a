/*
 * Puts messages on a thread's queue without waiting. post_message finds the window's owner thread,
 * and post_thread_message takes the thread as given. Both go through post_to, which looks the
 * queue up in the registry and stamps the message with the tick count. A quit request goes to the
 * calling thread's own queue and is not posted.
 */
#include "platform/wsl/post.h"

#include "core/clock.h"
#include "core/format.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/queue_registry.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window.h"

namespace wsl {
namespace {

bool post_to(thread_id thread, hwnd window, std::uint32_t message, wparam w, lparam l) {
    const auto queue = detail::find_queue(thread);
    // A queue whose post answers false gets the same error text as a thread without any queue.
    if (queue && queue->post(msg{window, message, w, l, mirn::tick_count()})) return true;
    set_last_error(mirn::format("post: thread %1% has no message queue (it has ended or never "
                                "made a window-system call)") %
                   thread);
    return false;
}

}  // namespace

bool post_message(hwnd window, std::uint32_t message, wparam w, lparam l) {
    if (window == 0) {
        // Creates the calling thread's queue if it has none yet, so the lookup in post_to finds
        // it.
        detail::current_queue();
        return post_to(current_thread_id(), 0, message, w, l);
    }
    // window_thread answering 0 is how a window that does not exist is told apart.
    const thread_id owner = window_thread(window);
    if (owner == 0) {
        set_last_error(mirn::format("post_message: there is no window %1%") % window);
        return false;
    }
    return post_to(owner, window, message, w, l);
}

bool post_thread_message(thread_id thread, std::uint32_t message, wparam w, lparam l) {
    return post_to(thread, 0, message, w, l);
}

// Also creates the queue on first use, so a thread that never made another window-system call can
// still ask to quit.
void post_quit_message(int exit_code) { detail::current_queue()->request_quit(exit_code); }

}  // namespace wsl
