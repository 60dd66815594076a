#pragma once
// Ordered event delivery off the thread that produced the events.
//
// event_queue runs queued tasks one at a time, in the order they were queued.
// In threaded mode an event_thread is started when a task arrives and none is
// running; it drains the queue and ends when the queue is empty, so an idle
// queue holds no thread. In manual mode nothing runs until the owner calls
// drain() (tests and fuzz targets drive a receive path synchronously so).
//
// A transport uses one queue for all the events it delivers, so its sink sees
// them in the order they happened, `broken` after everything before it.
// A delivery thread lingers for `linger_ms` after the queue ran empty, so a
// steady flow of events (RPC traffic) does not start a thread per event.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "core/object.h"
#include "core/thread.h"

class event_queue {
public:
    enum class mode { threaded, manual };
    using task = std::function<void()>;
    static constexpr int linger_ms = 50;

    // `name`: the log category under which escaping exceptions are reported.
    explicit event_queue(mode run_mode, std::string name);
    virtual ~event_queue();

    event_queue(const event_queue&) = delete;
    event_queue& operator=(const event_queue&) = delete;

    // Queues `work`, which accounts for `bytes` of queued data until it has
    // run. In threaded mode starts a delivery thread when none is running.
    // `self` is a handle to this queue, which the thread keeps while it runs.
    static void push(const mirn::object<event_queue>& self, task work, std::size_t bytes = 0);

    // Runs queued tasks on the calling thread until none is left; returns how
    // many ran. For manual mode: in threaded mode the delivery thread would
    // compete for the tasks.
    std::size_t drain();

    // The bytes accounted for by the tasks that have not yet run.
    std::size_t queued_bytes() const;
    // Nothing is queued and no task is running.
    bool idle() const;
    mode run_mode() const { return mode_; }

private:
    friend class event_thread;

    struct entry {
        task work;
        std::size_t bytes = 0;
    };

    // Takes the next task, waiting up to `wait_ms` for one; otherwise marks
    // the queue as not running and returns false.
    bool take(entry& next, int wait_ms);
    // Marks the task taken by `take` as finished.
    void finished(std::size_t bytes);
    // Runs one task; an exception escaping it is logged and dropped.
    void run_task(entry& next) const;

    const mode mode_;
    const std::string name_;
    mutable std::mutex lock_;
    std::condition_variable queued_;
    // Guarded by lock_.
    std::deque<entry> tasks_;
    std::size_t queued_bytes_ = 0;
    bool running_ = false;  // a delivery thread (or drain) is working on the queue
};

// The delivery thread of one event_queue: auto-delete, unnamed; runs the
// queue's tasks until the queue is empty.
class event_thread : public mirn::thread {
public:
    explicit event_thread(mirn::object<event_queue> queue);
    ~event_thread() override = default;

protected:
    void run() override;

private:
    mirn::object<event_queue> queue_;
};
