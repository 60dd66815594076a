/*
 * Keeps a thread's queue state behind one mutex and signals every change the same way: it bumps
 * the arrival counter, notifies the condition variable and wakes any installed display waiter. A
 * sender submits a request to the receiver's queue and then blocks in wait_for_answer on its own
 * queue; answer records the reply there. close swaps out the pending requests and answers each
 * with an empty reply, so no sender stays blocked.
 */
#include "platform/wsl/message_queue.h"

#include <algorithm>
#include <utility>

#include "core/clock.h"
#include "platform/wsl/constants.h"
#include "platform/wsl/thread.h"

namespace wsl::detail {

bool message_queue::post(const msg& message) {
    {
        std::lock_guard guard(mutex_);
        if (closed_) return false;
        posted_.push_back(message);
        ++arrivals_;
    }
    // Notification comes after the lock is released, so woken waiters do not block straight away
    // on the mutex.
    arrived_.notify_all();
    wake_waiter();
    return true;
}

void message_queue::wake() {
    {
        std::lock_guard guard(mutex_);
        ++arrivals_;
    }
    arrived_.notify_all();
    wake_waiter();
}

void message_queue::set_waiter(std::shared_ptr<queue_waiter> waiter) {
    std::lock_guard guard(mutex_);
    waiter_ = std::move(waiter);
}

void message_queue::wake_waiter() {
    // An owner posting to its own queue is not inside a wait, so its waiter is not woken.
    if (current_thread_id() == owner_) return;
    std::shared_ptr<queue_waiter> waiter;
    {
        std::lock_guard guard(mutex_);
        waiter = waiter_;
    }
    if (waiter) waiter->wake();
}

bool message_queue::submit(std::shared_ptr<send_request> request) {
    {
        std::lock_guard guard(mutex_);
        if (closed_) return false;
        requests_.push_back(std::move(request));
        ++arrivals_;
    }
    arrived_.notify_all();
    wake_waiter();
    return true;
}

void message_queue::answer(send_request& request, send_reply reply) {
    {
        std::lock_guard guard(mutex_);
        request.reply = reply;
        request.answered = true;
        // Counting the answer as an arrival also ends a wait_for_arrival that is in progress on
        // this queue.
        ++arrivals_;
    }
    arrived_.notify_all();
}

std::shared_ptr<send_request> message_queue::take_request() {
    std::lock_guard guard(mutex_);
    if (requests_.empty()) return nullptr;
    auto request = std::move(requests_.front());
    requests_.pop_front();
    return request;
}

std::optional<msg> message_queue::take_posted(const message_filter& filter, bool remove) {
    std::lock_guard guard(mutex_);
    const auto found = std::find_if(posted_.begin(), posted_.end(), [&](const msg& m) {
        // A quit message is handed out whatever the filter asks for.
        return m.message == WM_QUIT || filter.matches(m.window, m.message);
    });
    if (found == posted_.end()) return std::nullopt;
    const msg message = *found;
    // Without removal the message keeps its place, so a later take returns it again.
    if (remove) posted_.erase(found);
    return message;
}

std::uint64_t message_queue::arrivals() const {
    std::lock_guard guard(mutex_);
    return arrivals_;
}

void message_queue::wait_for_arrival(std::uint64_t seen,
                                     std::optional<timer_list::clock::time_point> deadline) {
    std::shared_ptr<queue_waiter> waiter;
    {
        std::lock_guard guard(mutex_);
        waiter = waiter_;
    }
    if (waiter) {
        // The waiter can return for display events that produce no message, so the loop checks the
        // counter and the deadline again; the counter is read under the mutex each time.
        while (arrivals() == seen && (!deadline || timer_list::clock::now() < *deadline)) {
            waiter->wait(deadline);
        }
        return;
    }
    std::unique_lock guard(mutex_);
    const auto changed = [&] { return arrivals_ != seen; };
    if (deadline) {
        arrived_.wait_until(guard, *deadline, changed);
    } else {
        arrived_.wait(guard, changed);
    }
}

std::optional<send_reply> message_queue::wait_for_answer(const send_request& request) {
    std::unique_lock guard(mutex_);
    // Also returns when a request reaches this queue, so the owner can answer it. Two threads
    // sending to each other therefore do not both block forever.
    arrived_.wait(guard, [&] { return request.answered || !requests_.empty(); });
    if (request.answered) return request.reply;
    return std::nullopt;
}

void message_queue::request_quit(int exit_code) {
    quit_requested_ = true;
    quit_code_ = exit_code;
}

std::optional<msg> message_queue::take_quit(bool remove) {
    if (!quit_requested_) return std::nullopt;
    if (remove) quit_requested_ = false;
    // The exit code travels in w, and the quit message has no window.
    return msg{0, WM_QUIT, static_cast<wparam>(quit_code_), 0, mirn::tick_count()};
}

void message_queue::close() {
    std::deque<std::shared_ptr<send_request>> unanswered;
    {
        std::lock_guard guard(mutex_);
        closed_ = true;
        posted_.clear();
        unanswered.swap(requests_);
    }
    // Each sender is woken under its own queue's mutex, never under ours.
    for (const auto& request : unanswered) request->sender->answer(*request, {});
}

}  // namespace wsl::detail
