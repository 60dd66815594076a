/*
 * Tests the exit watcher: install_exit_watcher sets up a callback that runs when the named
 * semaphore "/MIRNEXIT_<pid>" is posted, ask_process_to_exit posts that semaphore for a given pid,
 * and uninstall_exit_watcher stops the watch and removes the name. Only one watcher may be
 * installed at a time. Each callback posts a semaphore that the test waits on, and the fixture
 * uninstalls after every test, so a failing test leaves no watcher behind for the next.
 */
#include "core/exit_watcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "core/exception.h"
#include "core/semaphore.h"
#include "platform/sys/call_error.h"
#include "platform/sys/named_semaphore.h"

namespace {

// This limit is reached only when the callback never runs, so a large value costs nothing when the
// tests pass.
constexpr std::uint64_t generous_ms = 10000;

std::string own_name() { return mirn::exit_semaphore_name(getpid()); }

class ExitWatcherTest : public ::testing::Test {
protected:
    // Uninstalling a second time does nothing, so tests that already uninstalled stay fine here.
    void TearDown() override { mirn::uninstall_exit_watcher(); }

    // Installs a watcher whose callback counts its calls and posts `called_`.
    void install_counting() {
        // Copies of the shared pointers are captured, so the counter and the semaphore live as
        // long as the callback does.
        mirn::install_exit_watcher([calls = calls_, called = called_] {
            ++*calls;
            called->post();
        });
    }

    std::shared_ptr<std::atomic<int>> calls_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<mirn::semaphore> called_ = std::make_shared<mirn::semaphore>(1, 0);
};

TEST_F(ExitWatcherTest, SemaphoreNameIsMirnexitAndThePid) {
    EXPECT_EQ(mirn::exit_semaphore_name(4711), "/MIRNEXIT_4711");
}

TEST_F(ExitWatcherTest, AskingThisProcessToExitRunsTheCallbackOnce) {
    install_counting();
    mirn::ask_process_to_exit(getpid());
    ASSERT_TRUE(called_->wait_ms(generous_ms));
    // The count is read after uninstalling, so one request must have given exactly one run.
    mirn::uninstall_exit_watcher();
    EXPECT_EQ(*calls_, 1);
}

TEST_F(ExitWatcherTest, AnotherProcessCanAskUsToExit) {
    install_counting();
    // The child only posts a semaphore it inherited open, which is safe after fork.
    sys::named_semaphore exit_semaphore = sys::named_semaphore::open(own_name());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            exit_semaphore.post();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(called_->wait_ms(generous_ms));
}

TEST_F(ExitWatcherTest, UninstallStopsTheWatcherWithoutCallingTheCallback) {
    install_counting();
    mirn::uninstall_exit_watcher();
    EXPECT_EQ(*calls_, 0);
    mirn::uninstall_exit_watcher();  // a second time does nothing
}

// Once the watcher is uninstalled its name is gone, so the sem_open inside ask_process_to_exit
// fails with errno 2 and the call throws code 24003.
TEST_F(ExitWatcherTest, TeardownRemovesTheNameSoAskingFailsClearly) {
    install_counting();
    mirn::uninstall_exit_watcher();
    try {
        mirn::ask_process_to_exit(getpid());
        FAIL() << "no exception";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 24003);
        EXPECT_EQ(e.where(), "mirn::ask_process_to_exit");
        EXPECT_NE(e.description().find("(sem_open, 2)"), std::string::npos) << e.description();
    }
}

// A second install while one is active throws code 20003, and the first watcher keeps working;
// after an uninstall a new install succeeds.
TEST_F(ExitWatcherTest, ASecondInstallIsRefusedUntilUninstalled) {
    install_counting();
    try {
        mirn::install_exit_watcher([] {});
        FAIL() << "no exception";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), 20003);
    }
    mirn::uninstall_exit_watcher();
    install_counting();
    mirn::ask_process_to_exit(getpid());
    EXPECT_TRUE(called_->wait_ms(generous_ms));
}

// The callback throws after posting, and the exception must not reach the test; the uninstall
// afterwards still returns.
TEST_F(ExitWatcherTest, ExceptionsFromTheCallbackAreSwallowed) {
    auto called = called_;
    mirn::install_exit_watcher([called] {
        called->post();
        throw std::runtime_error("callback failed");
    });
    mirn::ask_process_to_exit(getpid());
    ASSERT_TRUE(called_->wait_ms(generous_ms));
    mirn::uninstall_exit_watcher();
}

// The callback removes its own watcher, so a later request finds no name and throws.
TEST_F(ExitWatcherTest, TheCallbackMayUninstallTheWatcher) {
    auto called = called_;
    mirn::install_exit_watcher([called] {
        mirn::uninstall_exit_watcher();
        called->post();
    });
    mirn::ask_process_to_exit(getpid());
    ASSERT_TRUE(called_->wait_ms(generous_ms));
    EXPECT_THROW(mirn::ask_process_to_exit(getpid()), mirn::exception);
}

// A semaphore with this pid's name is created and posted before install. install must replace it,
// so a fresh open of the name finds no post and the callback never runs.
TEST_F(ExitWatcherTest, ALeftoverSemaphoreOfTheSamePidIsReplaced) {
    // An ended process with our pid left its semaphore behind, already posted.
    sys::named_semaphore leftover = sys::named_semaphore::create(own_name());
    leftover.post();
    install_counting();
    EXPECT_FALSE(sys::named_semaphore::open(own_name()).try_wait());
    mirn::uninstall_exit_watcher();
    EXPECT_EQ(*calls_, 0) << "the leftover post reached the new watcher";
}

// Two handles to one name share one count. Two posts are followed by one wait and one try_wait,
// after which the count is empty. unlink succeeds only while the name exists.
TEST(NamedSemaphoreTest, PostsAndTakesAcrossHandlesOfOneName) {
    const std::string name = "/qor_named_semaphore_test_" + std::to_string(getpid());
    sys::named_semaphore created = sys::named_semaphore::create(name);
    sys::named_semaphore opened = sys::named_semaphore::open(name);
    EXPECT_FALSE(created.try_wait());
    opened.post();
    opened.post();
    created.wait();
    EXPECT_TRUE(created.try_wait());
    EXPECT_FALSE(opened.try_wait());
    EXPECT_TRUE(sys::named_semaphore::unlink(name));
    EXPECT_FALSE(sys::named_semaphore::unlink(name));
}

// The thrown sys::call_error carries the failing call's name and its errno.
TEST(NamedSemaphoreTest, OpeningAMissingNameFailsWithTheCallAndErrno) {
    try {
        sys::named_semaphore::open("/qor_named_semaphore_missing_" + std::to_string(getpid()));
        FAIL() << "no exception";
    } catch (const sys::call_error& e) {
        EXPECT_EQ(e.call(), "sem_open");
        EXPECT_EQ(e.error_number(), ENOENT);
    }
}

}  // namespace
