/*
 * Exercises the mirn task scheduler through probe tasks that record each run and announce their
 * own deletion by posting semaphores. A task is scheduled with a time, a kind (once_at an absolute
 * time, every_after a delay, now_then_every a delay) and a flag for running on a thread of its
 * own. The scheduler takes ownership through a unique_ptr and deletes the task once it is
 * cancelled or finished. Tests wait on the probe's semaphores with long time-outs instead of
 * sleeping for fixed periods. The fixture also requires that no task survives from an earlier
 * test, because ids and the life of the scheduler thread depend on which tasks are live.
 */
#include "core/scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/exception.h"
#include "core/semaphore.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// Bounds every wait, so a scheduler that never runs or deletes a task makes the test fail instead
// of hang.
constexpr std::uint64_t generous_ms = 10000;
constexpr std::uint64_t long_delay_ms = 600000;  // never reached within a test

// What a test sees of its task: each run, and the task's deletion.
struct task_probe {
    std::function<void()> on_run;  // set before the task is scheduled
    // Both semaphores have a maximum of 1 << 30, so repeated runs never push a count to the cap,
    // where post would throw as the semaphore tests show. Both start at 0, so each successful wait
    // consumes exactly one run or one deletion.
    std::atomic<int> runs{0};
    mirn::semaphore ran{1 << 30, 0};
    mirn::semaphore deleted{1 << 30, 0};
    std::mutex lock;
    std::vector<steady::time_point> run_times;  // guarded by lock

    // Returns a copy taken under the lock, because a task thread may still be appending while the
    // test reads.
    std::vector<steady::time_point> times() {
        std::lock_guard guard(lock);
        return run_times;
    }
};

class probe_task : public mirn::runnable {
public:
    explicit probe_task(std::shared_ptr<task_probe> probe) : probe_(std::move(probe)) {}
    // Deletion is signalled from the destructor, which is the only way a test can tell that the
    // scheduler has released its task.
    ~probe_task() override { probe_->deleted.post(); }

    // The time is recorded and the run counted before ran is posted, so a waiter that wakes on ran
    // already sees both. on_run comes last, so it can block or throw after the run has been
    // counted.
    void run() override {
        {
            std::lock_guard guard(probe_->lock);
            probe_->run_times.push_back(steady::now());
        }
        ++probe_->runs;
        probe_->ran.post();
        if (probe_->on_run) probe_->on_run();
    }

private:
    std::shared_ptr<task_probe> probe_;
};

std::uint64_t schedule_probe(const std::shared_ptr<task_probe>& probe, std::uint64_t time_ms,
                             mirn::task_kind kind, bool own_thread = false) {
    // The task holds the probe through a shared_ptr, so the test can still read the probe after
    // the scheduler has destroyed the task.
    return mirn::schedule(time_ms, kind, own_thread, std::make_unique<probe_task>(probe));
}

// Polls `condition` until it holds or a generous time has passed.
bool eventually(const std::function<bool()>& condition) {
    // Polls every 5 ms until the deadline, then reports failure rather than waiting on.
    const auto deadline = steady::now() + std::chrono::milliseconds(generous_ms);
    while (!condition()) {
        if (steady::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids restart from the smallest live id and the scheduler thread exits when no task
        // remains, so leftover tasks would disturb these checks.
        ASSERT_TRUE(eventually([] { return mirn::scheduled_task_count() == 0; }))
            << "tasks left over from an earlier test";
    }
};

TEST_F(SchedulerTest, OnceAtAnAbsoluteTimeRunsOnceAndIsRemoved) {
    auto probe = std::make_shared<task_probe>();
    // A once_at time of now is already due. Waiting on deleted rather than ran shows that the task
    // was also removed after its single run.
    schedule_probe(probe, mirn::now_ms(), mirn::task_kind::once_at);
    ASSERT_TRUE(probe->deleted.wait_ms(generous_ms));
    EXPECT_EQ(probe->runs, 1);
    EXPECT_EQ(mirn::scheduled_task_count(), 0u);
    EXPECT_TRUE(eventually([] { return !mirn::scheduler_thread_active(); }));
}

TEST_F(SchedulerTest, TheSchedulerThreadExistsOnlyWhileThereAreTasks) {
    ASSERT_TRUE(eventually([] { return !mirn::scheduler_thread_active(); }));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto probe = std::make_shared<task_probe>();
        // The long delay keeps the task from ever running, so the only thing that starts the
        // scheduler thread here is the presence of a task.
        const auto id = schedule_probe(probe, long_delay_ms, mirn::task_kind::every_after);
        EXPECT_TRUE(mirn::scheduler_thread_active());
        mirn::cancel(id);
        // A wait of 0 succeeds only if cancel destroyed the waiting task before it returned.
        EXPECT_TRUE(probe->deleted.wait_ms(0)) << "a waiting task is deleted by cancel";
        EXPECT_EQ(probe->runs, 0);
        EXPECT_EQ(mirn::scheduled_task_count(), 0u);
        EXPECT_TRUE(eventually([] { return !mirn::scheduler_thread_active(); }));
    }
}

TEST_F(SchedulerTest, IdsCountUpFromTheSmallestLiveId) {
    auto probe = std::make_shared<task_probe>();
    auto add = [&] { return schedule_probe(probe, long_delay_ms, mirn::task_kind::every_after); };
    // Every task shares one probe, because this test checks only the ids that schedule returns.
    EXPECT_EQ(add(), 0u);
    EXPECT_EQ(add(), 1u);
    EXPECT_EQ(add(), 2u);
    mirn::cancel(1);
    EXPECT_EQ(add(), 1u);  // the gap above the smallest live id is filled
    mirn::cancel(0);
    EXPECT_EQ(add(), 3u);  // counting starts at the smallest live id, 1
    for (std::uint64_t id : {1u, 2u, 3u}) mirn::cancel(id);
    EXPECT_EQ(add(), 0u);  // no tasks: 0 again
    mirn::cancel(0);
    mirn::cancel(99);  // unknown ids are ignored
    EXPECT_EQ(mirn::scheduled_task_count(), 0u);
}

TEST_F(SchedulerTest, NowThenEveryRunsAtOnceWithoutWaitingForTheInterval) {
    auto probe = std::make_shared<task_probe>();
    // The first run comes at once, and the second would come only after the long delay, so exactly
    // one run happens before cancel.
    const auto id = schedule_probe(probe, long_delay_ms, mirn::task_kind::now_then_every);
    EXPECT_TRUE(probe->ran.wait_ms(generous_ms));
    mirn::cancel(id);
    EXPECT_TRUE(probe->deleted.wait_ms(generous_ms));
    EXPECT_EQ(probe->runs, 1);
}

struct periodic_case {
    mirn::task_kind kind;
    bool own_thread;
};

// The own-thread cases also show that a periodic task keeps running when it
// is the only task and runs on a thread of its own.
TEST_F(SchedulerTest, PeriodicTasksRunAgainAfterEachInterval) {
    constexpr std::uint64_t interval_ms = 100;
    // The 10 ms slack allows for timer granularity, so a run that comes up to 10 ms early still
    // passes.
    constexpr auto at_least = std::chrono::milliseconds(interval_ms - 10);
    for (const auto c : {periodic_case{mirn::task_kind::every_after, false},
                         periodic_case{mirn::task_kind::every_after, true},
                         periodic_case{mirn::task_kind::now_then_every, false},
                         periodic_case{mirn::task_kind::now_then_every, true}}) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " own thread "
                                        << c.own_thread);
        auto probe = std::make_shared<task_probe>();
        const auto scheduled = steady::now();
        const auto id = schedule_probe(probe, interval_ms, c.kind, c.own_thread);
        for (int run = 0; run < 3; ++run) {
            ASSERT_TRUE(probe->ran.wait_ms(generous_ms)) << "run " << run;
        }
        mirn::cancel(id);
        ASSERT_TRUE(probe->deleted.wait_ms(generous_ms));
        const auto times = probe->times();
        ASSERT_GE(times.size(), 3u);
        if (c.kind == mirn::task_kind::every_after) {
            // Only every_after waits for the delay before its first run; now_then_every runs at
            // once, so its first gap is not checked.
            EXPECT_GE(times[0] - scheduled, at_least) << "the first run waits for the delay";
        }
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], at_least) << "between runs " << i - 1 << " and " << i;
        }
    }
}

TEST_F(SchedulerTest, CancelDuringARunLetsItFinishThenRemovesTheTask) {
    for (const bool own_thread : {false, true}) {
        SCOPED_TRACE(testing::Message() << "own thread " << own_thread);
        auto probe = std::make_shared<task_probe>();
        auto started = std::make_shared<mirn::semaphore>(1, 0);
        auto gate = std::make_shared<mirn::semaphore>(1, 0);
        // The run signals that it has started, then blocks on gate, which keeps the run open while
        // the test cancels the task.
        probe->on_run = [started, gate] {
            started->post();
            gate->wait();
        };
        const auto id = schedule_probe(probe, 10, mirn::task_kind::now_then_every, own_thread);
        ASSERT_TRUE(started->wait_ms(generous_ms));
        mirn::cancel(id);
        // While a run is in progress, cancel leaves the task undeleted and still counted. It is
        // destroyed only after the run returns, once gate is posted.
        EXPECT_FALSE(probe->deleted.wait_ms(0)) << "deleted while running";
        EXPECT_EQ(mirn::scheduled_task_count(), 1u);
        gate->post();
        ASSERT_TRUE(probe->deleted.wait_ms(generous_ms));
        EXPECT_EQ(probe->runs, 1);
        EXPECT_EQ(mirn::scheduled_task_count(), 0u);
    }
}

TEST_F(SchedulerTest, ATaskMayCancelItselfFromItsRun) {
    auto probe = std::make_shared<task_probe>();
    auto id = std::make_shared<std::atomic<std::uint64_t>>(0);
    // The id is read when the run happens. Because of the 50 ms delay, the store of the id
    // returned by schedule takes place before the first run.
    probe->on_run = [id] { mirn::cancel(id->load()); };
    id->store(schedule_probe(probe, 50, mirn::task_kind::every_after));
    ASSERT_TRUE(probe->deleted.wait_ms(generous_ms));
    EXPECT_EQ(probe->runs, 1);
}

TEST_F(SchedulerTest, OwnThreadTasksRunSideBySide) {
    auto first = std::make_shared<task_probe>();
    auto second = std::make_shared<task_probe>();
    auto first_in = std::make_shared<mirn::semaphore>(1, 0);
    auto second_in = std::make_shared<mirn::semaphore>(1, 0);
    std::atomic<bool> first_met{false}, second_met{false};
    // Each run waits for the other to have started: only concurrent runs meet.
    first->on_run = [&, first_in, second_in] {
        first_in->post();
        // This becomes true only if the other task posted while this run was still waiting, which
        // requires the two runs to overlap in time.
        first_met = second_in->wait_ms(generous_ms);
    };
    second->on_run = [&, first_in, second_in] {
        second_in->post();
        second_met = first_in->wait_ms(generous_ms);
    };
    schedule_probe(first, mirn::now_ms(), mirn::task_kind::once_at, true);
    schedule_probe(second, mirn::now_ms(), mirn::task_kind::once_at, true);
    // Each run may wait up to generous_ms for the other, so the deletion wait allows twice that.
    ASSERT_TRUE(first->deleted.wait_ms(2 * generous_ms));
    ASSERT_TRUE(second->deleted.wait_ms(2 * generous_ms));
    EXPECT_TRUE(first_met);
    EXPECT_TRUE(second_met);
}

TEST_F(SchedulerTest, ExceptionsFromARunAreSwallowed) {
    auto probe = std::make_shared<task_probe>();
    probe->on_run = [] { throw std::runtime_error("task failed"); };
    const auto id = schedule_probe(probe, 10, mirn::task_kind::now_then_every);
    EXPECT_TRUE(probe->ran.wait_ms(generous_ms));
    // Seeing a second run shows that the exception did not end the periodic task.
    EXPECT_TRUE(probe->ran.wait_ms(generous_ms)) << "the task ran only once";
    mirn::cancel(id);
    EXPECT_TRUE(probe->deleted.wait_ms(generous_ms));
}

TEST_F(SchedulerTest, RejectsANullTaskAndAnUnknownKind) {
    auto probe = std::make_shared<task_probe>();
    struct bad_call {
        const char* label;
        std::function<void()> call;
    };
    // Kind 3 lies outside the three kinds the tests use, so schedule must reject it just as it
    // rejects a null task.
    const bad_call calls[] = {
        {"null task", [] { mirn::schedule(0, mirn::task_kind::once_at, false, nullptr); }},
        {"kind 3",
         [&] { schedule_probe(probe, 0, static_cast<mirn::task_kind>(3)); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.label);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const mirn::exception& e) {
            // Both rejections carry the same code and name mirn::schedule as the place of failure.
            EXPECT_EQ(e.code(), 20003);
            EXPECT_EQ(e.where(), "mirn::schedule");
        }
    }
    EXPECT_EQ(mirn::scheduled_task_count(), 0u);
    // The task handed to a rejected schedule call is destroyed, which the probe's deleted count
    // shows.
    EXPECT_TRUE(probe->deleted.wait_ms(0)) << "a rejected task is deleted, not leaked";
}

}  // namespace
