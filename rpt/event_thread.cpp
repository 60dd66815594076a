/*
 * A mutex-guarded task queue whose running_ flag decides who delivers: push starts a detached
 * event_thread when no deliverer is active, and drain claims the flag in manual mode. Each
 * deliverer loops take, run_task, finished. take clears running_ under the same lock that found
 * the queue empty, so any later push starts a new deliverer and no task is left stranded.
 */
#include "rpt/event_thread.h"

#include <chrono>
#include <utility>

#include "core/format.h"
#include "core/log.h"
#include "rpt/error_text.h"

event_queue::event_queue(mode run_mode, std::string name)
    : mode_(run_mode), name_(std::move(name)) {}

event_queue::~event_queue() = default;

void event_queue::push(const mirn::object<event_queue>& self, task work, std::size_t bytes) {
    event_queue& queue = *self;
    bool start = false;
    {
        std::lock_guard guard(queue.lock_);
        queue.tasks_.push_back({std::move(work), bytes});
        queue.queued_bytes_ += bytes;
        if (queue.mode_ == mode::threaded && !queue.running_) {
            queue.running_ = true;
            start = true;
        }
    }
    // Notified after the lock is released; a lingering thread waiting in take wakes for the new
    // task.
    queue.queued_.notify_one();
    if (!start) return;
    try {
        (new event_thread(self))->detach();
    } catch (...) {
        // Without a thread the tasks wait for the next push to try again.
        std::lock_guard guard(queue.lock_);
        queue.running_ = false;
        throw;
    }
}

std::size_t event_queue::drain() {
    {
        std::lock_guard guard(lock_);
        // In threaded mode a delivery thread may hold the flag; the caller then runs nothing and
        // gets 0.
        if (running_) return 0;  // another thread works on the queue
        running_ = true;
    }
    std::size_t count = 0;
    entry next;
    // A zero wait means take never blocks and returns false as soon as the queue is empty.
    while (take(next, 0)) {
        run_task(next);
        finished(next.bytes);
        ++count;
    }
    return count;
}

bool event_queue::take(entry& next, int wait_ms) {
    std::unique_lock guard(lock_);
    if (tasks_.empty() && wait_ms > 0) {
        queued_.wait_for(guard, std::chrono::milliseconds(wait_ms),
                         [this] { return !tasks_.empty(); });
    }
    if (tasks_.empty()) {
        running_ = false;
        return false;
    }
    next = std::move(tasks_.front());
    tasks_.pop_front();
    return true;
}

void event_queue::finished(std::size_t bytes) {
    std::lock_guard guard(lock_);
    // Subtracted only after the task ran, so queued_bytes still includes the task currently
    // running.
    queued_bytes_ -= bytes;
}

void event_queue::run_task(entry& next) const {
    try {
        next.work();
    } catch (...) {
        mirn::log({name_.c_str()},
                  (mirn::format("event dropped: %1%") % mirn::current_error_text()).str());
    }
    next.work = nullptr;  // the task's handles go before the next task runs
}

std::size_t event_queue::queued_bytes() const {
    std::lock_guard guard(lock_);
    return queued_bytes_;
}

bool event_queue::idle() const {
    std::lock_guard guard(lock_);
    return tasks_.empty() && !running_;
}

event_thread::event_thread(mirn::object<event_queue> queue)
    : mirn::thread(true), queue_(std::move(queue)) {}

void event_thread::run() {
    event_queue::entry next;
    while (queue_->take(next, event_queue::linger_ms)) {
        queue_->run_task(next);
        queue_->finished(next.bytes);
    }
    // Releases the thread's handle to the queue once it has stopped taking tasks, before the
    // thread ends.
    queue_.reset();
}
