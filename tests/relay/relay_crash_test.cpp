// The relay reports a crash like the programs do: the report goes to
// coredump.txt in its working folder and the relay ends by the signal, so
// that a service manager sees the crash and restarts it. (SIGILL: the
// sanitizers of a test build keep their own SIGSEGV handlers.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>

#include "tests/app/app_test_support.h"

namespace {

bool wait_for_text(const std::string& path, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (qor_test::read_file(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(RelayCrash, ACrashLeavesAReportInTheWorkingFolderAndEndsByTheSignal) {
    qor_test::scratch_directory folder("relay_crash");
    const std::string log = folder / "relay.log";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, STDERR_FILENO) < 0 || chdir(folder.path().c_str()) != 0) _exit(127);
        execl(QOR_RELAY_BINARY, QOR_RELAY_BINARY, "--port", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    const bool listening = wait_for_text(log, "listening on ");
    EXPECT_TRUE(listening) << qor_test::read_file(log);
    kill(pid, SIGILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGILL) << "status " << status;
    const std::string report = qor_test::read_file(folder / "coredump.txt");
    EXPECT_NE(report.find("--start dump--"), std::string::npos) << report;
    EXPECT_NE(report.find("EXCEPTION code: c000001d thread "), std::string::npos) << report;
    EXPECT_NE(report.find("--end dump--"), std::string::npos) << report;
}

}  // namespace
