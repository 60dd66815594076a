#pragma once
// The task scheduler: runs `mirn::runnable` tasks once at a time of the
// library clock (now_ms) or periodically. Its thread exists only while there
// are tasks; its state is guarded by the library lock, which is never held
// while a task runs.

#include <cstdint>
#include <memory>

namespace mirn {

class runnable {
public:
    virtual ~runnable() = default;
    virtual void run() = 0;
};

enum class task_kind : int {
    once_at = 0,          // once, at the given absolute time (milliseconds of now_ms)
    every_after = 1,      // first after the given delay, then every delay
    now_then_every = 2,   // at once, then every given interval
};

// Schedules `task` and returns its id, the first id not in use counting up
// from the smallest live one (0 when there are no tasks). With `own_thread`
// each run gets a thread of its own, otherwise it runs on the scheduler
// thread. Exceptions from a run are swallowed. The scheduler deletes the task
// after its last run or when it is cancelled. Throws code 20003 for a null
// task or an unknown kind.
std::uint64_t schedule(std::uint64_t time_ms, task_kind kind, bool own_thread,
                       std::unique_ptr<runnable> task);

// Removes task `id`; a task that is running finishes that run first and is
// removed afterwards. An unknown id is ignored.
void cancel(std::uint64_t id);

// The number of live tasks, and whether a scheduler thread is active.
std::size_t scheduled_task_count();
bool scheduler_thread_active();

}  // namespace mirn
