/*
 * Keeps the inbox's vector under its own mutex and mirrors its packet count and byte total in
 * atomics, so that other threads can look at them without taking the lock.
 */
#include "rpt/safe_channel_inbox.h"

#include <utility>

namespace rpt {

void send_inbox::push(int channel, std::string bytes) {
    std::lock_guard guard(lock_);
    const std::size_t size = bytes.size();
    packets_.push_back({channel, std::move(bytes)});
    // Only push adds bytes, and it holds lock_, so this load followed by a store cannot lose
    // another thread's update.
    bytes_.store(bytes_.load(std::memory_order_relaxed) + size, std::memory_order_release);
    count_.store(packets_.size(), std::memory_order_release);
}

void send_inbox::take(std::vector<packet>& into) {
    into.clear();
    std::lock_guard guard(lock_);
    into.swap(packets_);
    bytes_.store(0, std::memory_order_release);
    count_.store(0, std::memory_order_release);
}

}  // namespace rpt
