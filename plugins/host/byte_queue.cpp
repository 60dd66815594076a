/*
 * One mutex guards every member, and one condition variable is notified on each change. Producers
 * wait in push for room, the consumer waits in pop for an item, and close releases both.
 */
#include "plugins/host/byte_queue.h"

#include <utility>

namespace qor {

byte_queue::byte_queue(std::size_t max_bytes, std::size_t max_items)
    : max_bytes_(max_bytes), max_items_(max_items) {}

bool byte_queue::full() const {
    // An empty queue is never full, so an oversized item gets in. For example, with max_bytes 10 a
    // 50-byte item enters an empty queue, and the next push waits until it is popped.
    return !items_.empty() && (items_.size() >= max_items_ || bytes_ >= max_bytes_);
}

bool byte_queue::push(std::string bytes) {
    std::unique_lock guard(lock_);
    ++waiting_;
    // waiting_ counts producers blocked here, for waiting_producers.
    changed_.wait(guard, [&] { return closed_ || !full(); });
    --waiting_;
    if (closed_) return false;
    bytes_ += bytes.size();
    items_.push_back(std::move(bytes));
    changed_.notify_all();
    return true;
}

bool byte_queue::push_now(std::string bytes) {
    std::lock_guard guard(lock_);
    if (closed_) return false;
    bytes_ += bytes.size();
    items_.push_back(std::move(bytes));
    changed_.notify_all();
    return true;
}

std::optional<std::string> byte_queue::pop() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return closed_ || !items_.empty(); });
    // Empty after the wait means the queue is closed and drained.
    if (items_.empty()) return std::nullopt;
    std::string item = std::move(items_.front());
    items_.pop_front();
    bytes_ -= item.size();
    // Wakes producers waiting in push for the room just freed.
    changed_.notify_all();
    return item;
}

void byte_queue::close() {
    std::lock_guard guard(lock_);
    closed_ = true;
    changed_.notify_all();
}

std::size_t byte_queue::size() const {
    std::lock_guard guard(lock_);
    return items_.size();
}

std::size_t byte_queue::waiting_producers() const {
    std::lock_guard guard(lock_);
    return waiting_;
}

}  // namespace qor
