/*
 * Keeps one message queue per thread. The first current_queue call on a thread builds a
 * thread-local holder, which creates the queue and registers it under the owner thread id;
 * find_queue lets other threads look it up. When the thread ends, the holder's destructor
 * unregisters the queue, closes it and removes the windows the thread still owned, logging how
 * many. Queues are handed out as shared pointers, so a poster that has already found one keeps it
 * alive after it is closed.
 */
#include "platform/wsl/queue_registry.h"

#include <mutex>
#include <unordered_map>

#include "core/format.h"
#include "core/log.h"
#include "platform/wsl/thread.h"
#include "platform/wsl/window_table.h"

namespace wsl::detail {
namespace {

class queue_registry {
public:
    // Never destroyed: threads may end after the static objects are gone.
    static queue_registry& instance() {
        static auto* registry = new queue_registry;
        return *registry;
    }

    void add(const std::shared_ptr<message_queue>& queue) {
        std::lock_guard guard(mutex_);
        // Overwrites any entry under the same thread id, so a reused id maps to the newest queue.
        queues_[queue->owner()] = queue;
    }
    void remove(const message_queue& queue) {
        std::lock_guard guard(mutex_);
        const auto found = queues_.find(queue.owner());
        // Erases only when the entry is this very queue; a newer queue registered since under the
        // same thread id stays in place.
        if (found != queues_.end() && found->second.get() == &queue) queues_.erase(found);
    }
    std::shared_ptr<message_queue> find(thread_id thread) const {
        std::lock_guard guard(mutex_);
        const auto found = queues_.find(thread);
        // The shared pointer is copied under the lock, so the caller's queue outlives a concurrent
        // remove.
        return found == queues_.end() ? nullptr : found->second;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<thread_id, std::shared_ptr<message_queue>> queues_;  // guarded by mutex_
};

// Holds the calling thread's queue and retires it when the thread ends.
class queue_holder {
public:
    queue_holder() : queue_(std::make_shared<message_queue>(current_thread_id())) {
        queue_registry::instance().add(queue_);
    }
    ~queue_holder() {
        // Unregistered before it is closed, so no new poster finds it through find_queue after the
        // close.
        queue_registry::instance().remove(*queue_);
        queue_->close();
        const std::size_t left = window_table::instance().remove_thread_windows(queue_->owner());
        if (left != 0) {
            const std::string line =
                mirn::format("thread %1% ended with %2% windows; they were removed") %
                queue_->owner() % left;
            mirn::log({"wsl"}, line);
        }
    }
    queue_holder(const queue_holder&) = delete;
    queue_holder& operator=(const queue_holder&) = delete;

    const std::shared_ptr<message_queue>& queue() const { return queue_; }

private:
    std::shared_ptr<message_queue> queue_;
};

}  // namespace

const std::shared_ptr<message_queue>& current_queue() {
    // Built on each thread's first call and destroyed when that thread ends, which runs the
    // retirement above.
    thread_local queue_holder holder;  // owned by its thread
    return holder.queue();
}

std::shared_ptr<message_queue> find_queue(thread_id thread) {
    return queue_registry::instance().find(thread);
}

}  // namespace wsl::detail
