/*
 * Runs the calling thread's message pump on top of its queue. Each look first answers messages
 * sent from other threads, then tries posted messages, the quit request, a built WM_PAINT and due
 * timers, in that order. get_message repeats the look; between looks it sleeps until the arrival
 * counter moves or the next matching timer is due. peek_message looks only once. Input messages
 * are recorded only when they are actually removed.
 */
#include "platform/wsl/message_loop.h"

#include <optional>

#include "core/clock.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/input.h"
#include "platform/wsl/paint.h"
#include "platform/wsl/post.h"
#include "platform/wsl/queue_registry.h"
#include "platform/wsl/send.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_call.h"

namespace wsl {
namespace {

using clock = detail::timer_list::clock;

// WM_PAINT for the next window of the thread with something to paint; it
// stays due until the window is validated.
std::optional<msg> paint_message(const message_filter& filter) {
    // WM_PAINT is never queued; it is built from the window table on every look. Peeking and
    // removing therefore return the same window until its update is validated.
    const hwnd window = detail::next_paint_window(current_thread_id());
    if (window == 0 || !filter.matches(window, WM_PAINT)) return std::nullopt;
    return msg{window, WM_PAINT, 0, 0, mirn::tick_count()};
}

// One look at the queue in priority order, after the sent messages are answered.
std::optional<msg> next_message(detail::message_queue& queue, const message_filter& filter,
                                bool remove) {
    detail::answer_sent_messages();
    if (auto posted = queue.take_posted(filter, remove)) {
        if (remove) detail::note_input_message(*posted);
        return posted;
    }
    if (auto quit = queue.take_quit(remove)) return quit;
    if (auto paint = paint_message(filter)) return paint;
    return queue.timers().take_due(filter, remove, clock::now());
}

}  // namespace

bool get_message(msg& out, const message_filter& filter) {
    const auto& queue = detail::current_queue();
    for (;;) {
        // The counter is read before the look. An arrival between the look and the wait then ends
        // the wait at once instead of being missed.
        const auto seen = queue->arrivals();
        if (const auto next = next_message(*queue, filter, true)) {
            out = *next;
            // WM_QUIT is still copied to out, so the caller can read its exit code from w.
            return out.message != WM_QUIT;
        }
        queue->wait_for_arrival(seen, queue->timers().next_due(filter));
    }
}

bool peek_message(msg& out, const message_filter& filter, std::uint32_t remove) {
    const auto next = next_message(*detail::current_queue(), filter, (remove & PM_REMOVE) != 0);
    if (next) out = *next;
    return next.has_value();
}

lresult dispatch_message(const msg& message) {
    if (message.window == 0 || window_thread(message.window) != current_thread_id()) return 0;
    return detail::call_window(message.window, message.message, message.w, message.l);
}

bool translate_message(const msg& message) {
    if (message.message != WM_KEYDOWN) return false;
    switch (message.w) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE: return post_message(message.window, WM_CHAR, message.w, message.l);
        default: return false;
    }
}

}  // namespace wsl
