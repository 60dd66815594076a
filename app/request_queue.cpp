/*
 * Keeps a deque of requests and their total byte cost under one mutex. Every accepted post or
 * offer queues the request and announces it, take removes the oldest, and set_window re-announces
 * the requests that waited while no window was set.
 */
#include "app/request_queue.h"

#include <utility>

#include "platform/wsl/wsl.h"

namespace qor {

namespace {

// A two-byte request costs 66, so even empty requests count toward the limit.
std::size_t cost_of(const std::string& request) { return request.size() + request_cost_bytes; }

}  // namespace

void request_queue::post(std::string request) {
    push(std::move(request), std::unique_lock(lock_));
}

bool request_queue::offer(std::string request) {
    std::unique_lock guard(lock_);
    // The check runs before adding, so one request may carry the total past the limit; only later
    // offers are refused.
    if (held_bytes_ >= request_queue_limit) return false;
    push(std::move(request), std::move(guard));
    return true;
}

void request_queue::push(std::string request, std::unique_lock<std::mutex> guard) {
    held_bytes_ += cost_of(request);
    requests_.push_back(std::move(request));
    const wsl::hwnd window = window_;
    // The window is copied under the lock and the message is posted after unlocking, so the post
    // never runs while the lock is held.
    guard.unlock();
    if (window != 0) wsl::post_message(window, request_message, 0, 0);
}

std::size_t request_queue::held_bytes() const {
    std::lock_guard guard(lock_);
    return held_bytes_;
}

std::optional<std::string> request_queue::take() {
    std::lock_guard guard(lock_);
    if (requests_.empty()) return std::nullopt;
    std::string request = std::move(requests_.front());
    requests_.pop_front();
    held_bytes_ -= cost_of(request);
    return request;
}

void request_queue::set_window(wsl::hwnd window) {
    std::size_t waiting = 0;
    {
        std::lock_guard guard(lock_);
        window_ = window;
        waiting = window == 0 ? 0 : requests_.size();
    }
    // Posting one message per waiting request keeps the number of messages equal to the number of
    // requests the GUI thread takes.
    for (std::size_t i = 0; i < waiting; ++i) wsl::post_message(window, request_message, 0, 0);
}

}  // namespace qor
