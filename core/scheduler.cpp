#include "core/scheduler.h"

#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/exception.h"
#include "core/library_lock.h"
#include "core/semaphore.h"
#include "core/thread.h"

namespace mirn {
namespace {

struct scheduled_task {
    std::uint64_t id = 0;
    std::uint64_t time = 0;  // absolute time, delay or interval in milliseconds
    task_kind kind = task_kind::once_at;
    bool own_thread = false;
    std::unique_ptr<runnable> task;
    bool running = false;
    bool cancelled = false;
    std::uint64_t due = 0;  // milliseconds of now_ms
};

// Guarded by the library lock. A task stays in `tasks` (at a stable address)
// while it runs; only tasks that wait for their due time are in `due`.
struct scheduler_state {
    std::map<std::uint64_t, scheduled_task> tasks;
    std::map<std::uint64_t, std::set<std::uint64_t>> due;
    std::unique_ptr<semaphore> wake;  // created on first use, never destroyed
    bool thread_active = false;       // a scheduler thread is running its loop
};

scheduler_state& state() {
    static auto* s = new scheduler_state;  // used by threads until the process ends
    return *s;
}

std::uint64_t later(std::uint64_t now, std::uint64_t delay) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return delay > most - now ? most : now + delay;
}

// A wake-up semaphore at its maximum wakes the loop anyway, so a post that
// finds it full is not an error.
void post_wake(semaphore& wake) {
    try {
        wake.post();
    } catch (const exception&) {
    }
}

std::uint64_t first_free_id(const std::map<std::uint64_t, scheduled_task>& tasks) {
    std::uint64_t id = tasks.empty() ? 0 : tasks.begin()->first;
    for (auto it = tasks.begin(); it != tasks.end() && it->first == id; ++it) ++id;
    return id;
}

// Runs a task that the loop has marked running, then removes it (cancelled
// meanwhile, or run once) or enters its next due time.
void run_task(scheduled_task& t) {
    try {
        t.task->run();
    } catch (...) {
        // A task's errors are its own.
    }
    std::unique_ptr<runnable> finished;  // deleted after the lock is left
    library_guard guard;
    scheduler_state& s = state();
    if (t.cancelled || t.kind == task_kind::once_at) {
        finished = std::move(t.task);
        const std::uint64_t id = t.id;
        s.tasks.erase(id);
    } else {
        t.running = false;
        t.due = later(now_ms(), t.time);
        s.due[t.due].insert(t.id);
    }
}

class stask_run_thread final : public thread {
public:
    stask_run_thread(scheduled_task& t, semaphore& wake) : thread(true), task_(t), wake_(wake) {}

protected:
    void run() override {
        run_task(task_);
        post_wake(wake_);
    }

private:
    scheduled_task& task_;
    semaphore& wake_;
};

void start_run(scheduled_task& t, semaphore& wake) {
    if (!t.own_thread) {
        run_task(t);
        return;
    }
    auto* runner = new stask_run_thread(t, wake);
    try {
        runner->detach();
    } catch (const exception&) {
        // No thread to be had: run it here rather than lose it.
        delete runner;
        run_task(t);
    }
}

class stask_thread final : public thread {
public:
    stask_thread() : thread(true) {}

protected:
    void run() override {
        for (;;) {
            std::vector<scheduled_task*> due_now;
            std::optional<std::uint64_t> wait_ms;  // none: until woken
            semaphore* wake;
            {
                library_guard guard;
                scheduler_state& s = state();
                if (s.tasks.empty()) {
                    s.thread_active = false;
                    return;
                }
                wake = s.wake.get();
                if (!s.due.empty()) {
                    const auto earliest = s.due.begin();
                    const std::uint64_t now = now_ms();
                    if (earliest->first <= now) {
                        for (std::uint64_t id : earliest->second) {
                            scheduled_task& t = s.tasks.at(id);
                            t.running = true;
                            due_now.push_back(&t);
                        }
                        s.due.erase(earliest);
                    } else {
                        wait_ms = earliest->first - now;
                    }
                }
            }
            for (scheduled_task* t : due_now) start_run(*t, *wake);
            if (due_now.empty()) {
                // Tasks that run on their own threads post the wake-up when done.
                if (wait_ms) {
                    wake->wait_ms(*wait_ms);
                } else {
                    wake->wait();
                }
            }
        }
    }
};

}  // namespace

std::uint64_t schedule(std::uint64_t time_ms, task_kind kind, bool own_thread,
                       std::unique_ptr<runnable> task) {
    if (!task) throw exception("mirn::schedule", 20003, nullptr, {"task is null"});
    if (kind != task_kind::once_at && kind != task_kind::every_after &&
        kind != task_kind::now_then_every) {
        throw exception("mirn::schedule", 20003, nullptr, {"unknown task kind"});
    }
    library_guard guard;
    scheduler_state& s = state();
    if (!s.wake) s.wake = std::make_unique<semaphore>(2147483647, 0);
    if (!s.thread_active) {
        auto* scheduler_thread = new stask_thread;
        try {
            scheduler_thread->detach();
        } catch (...) {
            delete scheduler_thread;
            throw;
        }
        s.thread_active = true;
    }
    scheduled_task t;
    t.id = first_free_id(s.tasks);
    t.time = time_ms;
    t.kind = kind;
    t.own_thread = own_thread;
    t.task = std::move(task);
    switch (kind) {
    case task_kind::once_at: t.due = time_ms; break;
    case task_kind::every_after: t.due = later(now_ms(), time_ms); break;
    case task_kind::now_then_every: t.due = 0; break;
    }
    const std::uint64_t id = t.id;
    const std::uint64_t due = t.due;
    s.tasks.emplace(id, std::move(t));
    s.due[due].insert(id);
    post_wake(*s.wake);
    return id;
}

void cancel(std::uint64_t id) {
    std::unique_ptr<runnable> removed;  // deleted after the lock is left
    library_guard guard;
    scheduler_state& s = state();
    const auto it = s.tasks.find(id);
    if (it == s.tasks.end()) return;
    scheduled_task& t = it->second;
    if (t.running) {
        t.cancelled = true;  // removed when the run ends
        return;
    }
    if (const auto slot = s.due.find(t.due); slot != s.due.end()) {
        slot->second.erase(id);
        if (slot->second.empty()) s.due.erase(slot);
    }
    removed = std::move(t.task);
    s.tasks.erase(it);
    post_wake(*s.wake);
}

std::size_t scheduled_task_count() {
    library_guard guard;
    return state().tasks.size();
}

bool scheduler_thread_active() {
    library_guard guard;
    return state().thread_active;
}

}  // namespace mirn
