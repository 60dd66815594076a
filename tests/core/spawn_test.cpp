/*
 * Checks that sys::spawn_detached starts a program whose exit is collected without the caller
 * waiting for it. The child must start with an empty blocked-signal mask even when the spawning
 * thread blocks signals. Each failure must return -1 together with a readable reason.
 */
#include "platform/sys/spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "util_test_support.h"

namespace {

namespace fs = std::filesystem;

// True once `pid` is gone entirely: ended and collected, not left a zombie.
bool reaped(pid_t pid) {
    // A finished child that nobody collects stays in /proc as a zombie, so the entry vanishing
    // means it was reaped; this polls every 10 ms for up to 20 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string proc = "/proc/" + std::to_string(pid);
    while (fs::exists(proc) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !fs::exists(proc);
}

TEST(SpawnTest, ChildIsCollectedAndStartsWithNoBlockedSignals) {
    qor_test::scratch_directory dir("spawn");
    const std::string out = dir / "sigblk";
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    std::string error;
    // cp reads its own status: the mask it was started with (a shell would reset it).
    const pid_t pid = sys::spawn_detached({"cp", "/proc/self/status", out}, error);
    // The mask is restored right after the spawn, so only the child's start sees SIGTERM and
    // SIGHUP blocked.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_GT(pid, 0) << error;
    EXPECT_TRUE(reaped(pid));
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line) && !line.starts_with("SigBlk:")) {
    }
    // Sixteen zero digits mean no bit is set in the child's blocked mask.
    EXPECT_EQ(line, "SigBlk:\t0000000000000000");
}

TEST(SpawnTest, MissingProgramIsReportedWithTheReason) {
    std::string error;
    EXPECT_EQ(sys::spawn_detached({"/nonexistent/program", "x"}, error), -1);
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(sys::spawn_detached({}, error), -1);
    EXPECT_EQ(error, "no program named");
}

}  // namespace
