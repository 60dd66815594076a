/*
 * Delivers a message to a window's procedure and returns its answer. A window of the calling
 * thread is called directly; otherwise a shared request goes into the owner thread's queue, and
 * the sender loops on its own queue, answering requests sent to it until its own reply comes. The
 * owner handles each request through answer, which replies to the sender on every path.
 */
#include "platform/wsl/send.h"

#include <memory>

#include "core/format.h"
#include "platform/wsl/last_error.h"
#include "platform/wsl/queue_registry.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window.h"
#include "platform/wsl/window_call.h"

namespace wsl {
namespace {

using detail::message_queue;
using detail::send_reply;
using detail::send_request;

// Answers the request even when the procedure throws, so that its sender
// never waits for ever; the exception goes on on this thread.
void answer(send_request& request) {
    // Starts undelivered with result 0, which is what the sender gets if the window has gone since
    // the request was queued.
    send_reply reply;
    struct answer_on_exit {
        send_request& request;
        send_reply& reply;
        // Runs on return and during unwinding alike.
        ~answer_on_exit() { request.sender->answer(request, reply); }
    } guard{request, reply};
    if (!is_window(request.window)) return;
    reply.delivered = true;
    reply.result = detail::call_window(request.window, request.message, request.w, request.l);
}

lresult send_to_thread(thread_id owner, hwnd window, std::uint32_t message, wparam w, lparam l) {
    const auto& own_queue = detail::current_queue();
    const auto target = detail::find_queue(owner);
    auto request = std::make_shared<send_request>();
    request->window = window;
    request->message = message;
    request->w = w;
    request->l = l;
    request->sender = own_queue;
    // No queue, or a refused submit, means the owner thread has ended, so the sender returns 0
    // without waiting.
    if (!target || !target->submit(request)) {
        set_last_error(mirn::format("send_message: thread %1% of window %2% has ended") % owner %
                       window);
        return 0;
    }
    for (;;) {
        if (const auto reply = own_queue->wait_for_answer(*request)) {
            if (!reply->delivered) {
                set_last_error(mirn::format("send_message: window %1% or its thread went before "
                                            "answering message %2%") %
                               window % message);
            }
            return reply->result;
        }
        // No reply yet: answer what other threads sent here, then wait again.
        detail::answer_sent_messages();
    }
}

}  // namespace

lresult send_message(hwnd window, std::uint32_t message, wparam w, lparam l) {
    const thread_id owner = window_thread(window);
    if (owner == 0) {
        set_last_error(mirn::format("send_message: there is no window %1%") % window);
        return 0;
    }
    if (owner == current_thread_id()) return detail::call_window(window, message, w, l);
    return send_to_thread(owner, window, message, w, l);
}

namespace detail {

void answer_sent_messages() {
    const auto& queue = current_queue();
    while (const auto request = queue->take_request()) answer(*request);
}

}  // namespace detail
}  // namespace wsl
