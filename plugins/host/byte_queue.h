#pragma once
// A bounded first-in first-out queue of byte strings between one or more
// producers and one consumer thread. A producer waits while the queue is
// full, so a sender faster than the consumer is slowed down instead of
// growing memory. The end of the queue is a flag of its own, not an item:
// an empty string is an ordinary item.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace qor {

class byte_queue {
public:
    // Full when it holds `max_bytes` bytes or `max_items` items. An item
    // larger than max_bytes is still taken once the queue is empty.
    byte_queue(std::size_t max_bytes, std::size_t max_items);

    byte_queue(const byte_queue&) = delete;
    byte_queue& operator=(const byte_queue&) = delete;

    // Appends `bytes`, waiting while the queue is full. False, with nothing
    // queued, once the queue is closed (also when it closes during the wait).
    bool push(std::string bytes);
    // Appends without waiting for room (for items whose memory is bounded
    // elsewhere); false once the queue is closed.
    bool push_now(std::string bytes);
    // The oldest item, waiting for one; nothing once the queue is closed and
    // every item has been taken.
    std::optional<std::string> pop();
    // No more items are taken in; those queued are still popped.
    void close();

    std::size_t size() const;
    // Producers waiting for room.
    std::size_t waiting_producers() const;

private:
    bool full() const;  // lock_ is held

    const std::size_t max_bytes_;
    const std::size_t max_items_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> items_;  // guarded by lock_
    std::size_t bytes_ = 0;          // guarded by lock_
    std::size_t waiting_ = 0;        // guarded by lock_
    bool closed_ = false;            // guarded by lock_
};

}  // namespace qor
