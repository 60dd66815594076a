/*
 * Tests mirn::semaphore, a counting semaphore with a fixed maximum, together with mirn::lock,
 * which holds one unit for a scope, and the reentrant library lock. Counts are checked with
 * wait_ms(0), which takes a unit only if one is free and never blocks. Two subclasses override the
 * virtual wait and post so that they throw. They show that lock wraps a failed wait into its own
 * exception with the cause as inner, and that a failed release when a lock ends does not escape.
 */
#include "core/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/library_lock.h"

namespace {

using namespace std::chrono_literals;

struct bad_semaphore_case {
    std::int32_t maximum;
    std::int32_t initial;
};

TEST(SemaphoreTest, RejectsImpossibleCountsWithCode24003) {
    // The maximum must be positive and the initial count must lie between 0 and the maximum. Each
    // listed pair breaks one of these bounds.
    for (const auto c : {bad_semaphore_case{0, 0}, bad_semaphore_case{-1, 0},
                         bad_semaphore_case{1, -1}, bad_semaphore_case{1, 2}}) {
        SCOPED_TRACE(testing::Message() << "maximum " << c.maximum << " initial " << c.initial);
        try {
            mirn::semaphore s(c.maximum, c.initial);
            ADD_FAILURE() << "no exception";
        } catch (const mirn::exception& e) {
            EXPECT_EQ(e.code(), 24003);
            EXPECT_EQ(e.where(), "semaphore::semaphore");
            EXPECT_NE(e.description().find("(CreateSempahore, 22)"), std::string::npos)
                << e.description();
        }
    }
}

TEST(SemaphoreTest, HandsOutExactlyTheInitialUnitsThenTimesOut) {
    mirn::semaphore s(3, 2);
    EXPECT_TRUE(s.wait_ms(0));
    // wait_seconds(0) takes from the same count as wait_ms(0), so the two calls together use up
    // both initial units.
    EXPECT_TRUE(s.wait_seconds(0));
    EXPECT_FALSE(s.wait_ms(0));
    EXPECT_FALSE(s.wait_seconds(0));
}

TEST(SemaphoreTest, TimedWaitWaitsAtLeastItsTimeOut) {
    mirn::semaphore s(1, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.wait_ms(60));
    // One millisecond of slack allows for clock rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 59ms);
}

TEST(SemaphoreTest, PostBeyondTheMaximumFailsAndKeepsTheCount) {
    mirn::semaphore s(2, 1);
    // This first post raises the count to its maximum of 2. The second post throws and leaves the
    // count at 2, so exactly two waits succeed afterwards.
    s.post();
    try {
        s.post();
        FAIL() << "no exception";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 24003);
        EXPECT_EQ(e.where(), "semaphore::post");
        EXPECT_NE(e.description().find("ReleaseSemaphore"), std::string::npos) << e.description();
    }
    EXPECT_TRUE(s.wait_ms(0));
    EXPECT_TRUE(s.wait_ms(0));
    EXPECT_FALSE(s.wait_ms(0));
}

TEST(SemaphoreTest, PostFromAnotherThreadWakesEveryKindOfWait) {
    mirn::semaphore s(1, 0);
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(10ms);
            s.post();
        }
    });
    // Each of the three waits consumes one of the three posts. The largest possible time-outs are
    // accepted and still end when the post comes.
    s.wait();
    EXPECT_TRUE(s.wait_ms(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_TRUE(s.wait_seconds(std::numeric_limits<std::uint64_t>::max()));
    poster.join();
}

TEST(SemaphoreTest, AsAMutexItKeepsCountersConsistentAcrossThreads) {
    // A maximum and initial count of 1 turn the semaphore into a mutex. Four threads with 2000
    // increments each must reach 8000 exactly.
    mirn::semaphore mutex(1, 1);
    long counter = 0;  // guarded by mutex
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                mirn::lock guard(mutex);
                ++counter;
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(counter, 8000);
}

TEST(LockTest, HoldsTheSemaphoreForItsScope) {
    mirn::semaphore s(1, 1);
    {
        mirn::lock guard(s);
        // While the guard holds the only unit, no other wait can get one.
        EXPECT_FALSE(s.wait_ms(0));
    }
    EXPECT_TRUE(s.wait_ms(0));
}

// Fails every operation, as a broken system semaphore would.
class failing_semaphore : public mirn::semaphore {
public:
    failing_semaphore() : mirn::semaphore(1, 1) {}
    // Both overrides throw, so mirn::lock sees its wait fail before it holds anything.
    void wait() override { throw mirn::exception("mirn::semaphore::wait", 24003, nullptr, {}); }
    void post() override { throw mirn::exception("semaphore::post", 24003, nullptr, {}); }
};

TEST(LockTest, AFailingWaitBecomesCode24707WithTheCauseInside) {
    failing_semaphore s;
    try {
        mirn::lock guard(s);
        FAIL() << "no exception";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 24707);
        EXPECT_EQ(e.where(), "mirn::lock::lock");
        // lock attaches the original failure as the inner exception, keeping its code of 24003.
        ASSERT_NE(e.inner(), nullptr);
        EXPECT_EQ(e.inner()->code(), 24003);
    }
}

// Waits but cannot give back.
class unpostable_semaphore : public mirn::semaphore {
public:
    unpostable_semaphore() : mirn::semaphore(1, 1) {}
    void post() override { throw mirn::exception("semaphore::post", 24003, nullptr, {}); }
};

TEST(LockTest, AFailingReleaseIsSwallowed) {
    unpostable_semaphore s;
    // The wait succeeds and post throws when the guard ends. The lock must not let that failure
    // out of its destructor.
    EXPECT_NO_THROW({ mirn::lock guard(s); });
}

TEST(LibraryLockTest, IsReentrantAndExcludesOtherThreadsUntilTheLastLeave) {
    std::atomic<bool> other_inside{false};
    // This thread enters twice, so another thread stays shut out until both enters are matched by
    // leaves.
    mirn::library_lock_enter();
    mirn::library_lock_enter();
    std::thread other([&] {
        mirn::library_guard guard;
        other_inside = true;
    });
    mirn::library_lock_leave();
    // The 50 ms sleep gives the other thread time to get in, which it would do if a single leave
    // had released the lock.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(other_inside) << "one leave must not release a lock entered twice";
    mirn::library_lock_leave();
    other.join();
    EXPECT_TRUE(other_inside);
}

// Whether another thread gets the library lock within `ms` milliseconds.
bool other_thread_gets_library_lock(std::uint64_t ms) {
    // The semaphore is shared with the detached thread, so that thread can still post after this
    // function has returned.
    auto taken = std::make_shared<mirn::semaphore>(1, 0);
    std::thread([taken] {
        mirn::library_guard guard;
        taken->post();
    }).detach();
    return taken->wait_ms(ms);
}

TEST(LibraryLockTest, NestedGuardsReleaseTheLockWhenTheOuterEnds) {
    {
        mirn::library_guard outer;
        {
            mirn::library_guard inner;
        }
        // Ending the inner guard must not release the lock while the outer guard still holds it.
        EXPECT_FALSE(other_thread_gets_library_lock(100));
    }
    // Once the outer guard ends, the lock is free. The earlier waiting thread and this new one can
    // both get it in turn.
    EXPECT_TRUE(other_thread_gets_library_lock(10000));
}

}  // namespace
