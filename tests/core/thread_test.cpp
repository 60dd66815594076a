/*
 * Tests mirn::thread through small subclasses whose run does the test's work. A thread is
 * constructed, started by detach and waited on with synchronize, which these subclasses'
 * destructors also call so run never outlives their members. The tests cover naming, a single run
 * on a separate thread, the error on a second detach, auto-deleting threads, the start-up log
 * line, per-thread random values, and the report and abort when run lets an exception escape.
 * Semaphores hold run at known points so timing is controlled.
 */
#include "core/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/log.h"
#include "core/random.h"
#include "core/semaphore.h"

namespace {

using namespace std::chrono_literals;

// Upper bound for waits that time out only when something hangs.
constexpr std::uint64_t generous_ms = 10000;

// Runs the given function as its body.
class function_thread : public mirn::thread {
public:
    explicit function_thread(std::function<void()> body, bool auto_delete = false,
                             const std::string& base_name = "", int number = 0)
        : mirn::thread(auto_delete, base_name, number), body_(std::move(body)) {}
    // body_ is used by run, so the end is awaited before it goes.
    ~function_thread() override { synchronize(); }

protected:
    void run() override { body_(); }

private:
    std::function<void()> body_;
};

TEST(ThreadTest, NameIsBaseNameColonNumberOrEmpty) {
    EXPECT_EQ(function_thread([] {}, false, "worker", 7).name(), "worker:7");
    EXPECT_EQ(function_thread([] {}, false, "", 7).name(), "");
}

TEST(ThreadTest, RunsOnceOnAThreadOfItsOwnAndSynchronizeWaitsForTheEnd) {
    mirn::semaphore gate(1, 0);
    std::atomic<int> runs{0};
    std::atomic<long> run_tid{0};
    function_thread t([&] {
        // The gate keeps run from finishing before the test reaches post and synchronize, so
        // synchronize genuinely has to wait.
        gate.wait();
        run_tid = mirn::current_thread_id();
        ++runs;
    });
    t.detach();
    gate.post();
    t.synchronize();
    EXPECT_EQ(runs, 1);
    EXPECT_NE(run_tid, mirn::current_thread_id());
    // Finished: returns at once, any number of times.
    t.synchronize();
    t.synchronize();
    EXPECT_EQ(runs, 1);
}

// Whether `body` returns within `ms` milliseconds (run on a helper thread,
// which is left behind if it hangs).
bool finishes_within(std::function<void()> body, std::uint64_t ms) {
    // Shared ownership keeps the semaphore alive for the helper thread if the wait times out and
    // this function returns first.
    auto finished = std::make_shared<mirn::semaphore>(1, 0);
    std::thread([body = std::move(body), finished] {
        body();
        finished->post();
    }).detach();
    return finished->wait_ms(ms);
}

TEST(ThreadTest, NeverStartedThreadNeitherBlocksSynchronizeNorItsDestructor) {
    EXPECT_TRUE(finishes_within(
        [] {
            // Never detached, so both this synchronize and the one in the destructor must return
            // with no run to wait for.
            function_thread t([] {});
            t.synchronize();
        },
        generous_ms));
}

TEST(ThreadTest, SecondDetachThrows24004) {
    function_thread t([] {});
    t.detach();
    try {
        t.detach();
        FAIL() << "no exception";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 24004);
        EXPECT_EQ(e.where(), "mirn::thread::detach");
        EXPECT_EQ(e.description(), "thread has already been detached");
    }
}

TEST(ThreadTest, DestructorWaitsForTheEndOfRun) {
    mirn::semaphore gate(1, 0);
    std::atomic<bool> run_finished{false};
    std::atomic<bool> deleted{false};
    auto* t = new function_thread([&] {
        gate.wait();
        run_finished = true;
    });
    t->detach();
    std::thread deleter([&] {
        delete t;
        deleted = true;
    });
    // Gives the deleter time to return early if the destructor did not wait; run is still held at
    // the gate.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(deleted) << "the destructor returned while run was still going";
    gate.post();
    deleter.join();
    EXPECT_TRUE(run_finished);
}

// Signals its own deletion, which must come after the end of run was posted:
// synchronize in the destructor returns only once done has been posted.
class self_deleting_thread : public mirn::thread {
public:
    explicit self_deleting_thread(std::shared_ptr<mirn::semaphore> deleted)
        : mirn::thread(true), deleted_(std::move(deleted)) {}
    ~self_deleting_thread() override {
        synchronize();
        deleted_->post();
    }

protected:
    void run() override {}

private:
    std::shared_ptr<mirn::semaphore> deleted_;
};

TEST(ThreadTest, AutoDeleteThreadsDeleteThemselvesAfterTheEnd) {
    constexpr int count = 20;
    auto deleted = std::make_shared<mirn::semaphore>(count, 0);
    // Each thread is created with auto_delete true and never deleted here, so the count posts
    // prove every one deleted itself.
    for (int i = 0; i < count; ++i) (new self_deleting_thread(deleted))->detach();
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(deleted->wait_ms(generous_ms)) << "thread " << i << " was not deleted";
    }
}

// Filled by the debug callback, which may be called from the started threads, so every access goes
// through the mutex.
std::vector<std::string> g_messages;
std::mutex g_messages_lock;

void record(const char* message) {
    std::lock_guard guard(g_messages_lock);
    g_messages.emplace_back(message);
}

TEST(ThreadTest, NamedThreadLogsItsIdAndNameAtStart) {
    mirn::set_debug_callback(&record);
    std::atomic<long> run_tid{0};
    function_thread named([&] { run_tid = mirn::current_thread_id(); }, false, "poller", 3);
    named.detach();
    named.synchronize();
    function_thread unnamed([] {});
    unnamed.detach();
    unnamed.synchronize();
    mirn::set_debug_callback(nullptr);

    std::lock_guard guard(g_messages_lock);
    // The expected line is the id of the thread that ran, in brackets, then the name built from
    // base name and number.
    const std::string expected = "thread: [" + std::to_string(run_tid) + "] poller:3";
    int thread_lines = 0;
    for (const auto& m : g_messages) {
        if (m.rfind("thread: ", 0) == 0) ++thread_lines;
    }
    EXPECT_EQ(thread_lines, 1) << "only the named thread logs its start";
    EXPECT_NE(std::find(g_messages.begin(), g_messages.end(), expected), g_messages.end())
        << "missing: " << expected;
}

TEST(ThreadTest, ThreadsStartedTogetherDrawDifferentRandomValues) {
    std::vector<int> first(4), second(4);
    auto draw = [](std::vector<int>& into) {
        for (int& v : into) v = mirn::random15();
    };
    function_thread a([&] { draw(first); });
    function_thread b([&] { draw(second); });
    a.detach();
    b.detach();
    a.synchronize();
    b.synchronize();
    // Equal four-value sequences fail the test, so each thread must draw from its own random
    // stream.
    EXPECT_NE(first, second);
}

struct uncaught_case {
    const char* label;
    std::function<void()> thrower;
    const char* expected;  // standard error: our line, then the log line
};

TEST(ThreadDeathTest, AnExceptionEscapingRunIsReportedAndAbortsTheProcess) {
    // The threadsafe style re-runs the test binary for each death check, which gtest needs when
    // other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each pattern expects the thread's own bracketed-id report, then a log line naming the kind
    // of exception: desc, str or unknown.
    const uncaught_case cases[] = {
        {"library exception",
         [] { throw mirn::exception("test", 24004, nullptr); },
         "\\[[0-9]+\\] Uncaught exception: 24004:thread has already been detached\n"
         ".*Uncaught exception: desc: 24004:thread has already been detached"},
        {"standard exception", [] { throw std::runtime_error("disk on fire"); },
         "\\[[0-9]+\\] Uncaught exception: disk on fire\n"
         ".*Uncaught exception: str: disk on fire"},
        {"anything else", [] { throw 42; },
         "\\[[0-9]+\\] Uncaught exception\n.*Uncaught exception: unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DEATH(
            {
                function_thread t(c.thrower);
                t.detach();
                t.synchronize();
            },
            c.expected);
    }
}

}  // namespace
