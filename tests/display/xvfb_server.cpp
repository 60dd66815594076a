/*
 * Runs a private Xvfb server for as long as an xvfb_server object exists. The constructor spawns
 * the server with -displayfd and waits on a pipe until the server writes its display number
 * followed by a newline. The destructor stops the process through stop and ended, first with
 * SIGTERM, then with SIGKILL if needed, and removes the lock file. The process id and display
 * number are the only state shared between constructor and destructor.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace display_test {
namespace {

constexpr const char* program = "/usr/bin/Xvfb";
// How long a starting server may take before the test gives up on it, and
// how long a stopping one gets after SIGTERM before SIGKILL.
constexpr auto start_limit = std::chrono::seconds(20);
constexpr auto stop_limit = std::chrono::seconds(5);

// Polls waitpid every 10 ms without blocking. Reaping the child, or getting ECHILD because there
// is no child left to wait for, counts as ended; returns false once limit passes.
bool ended(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void stop(pid_t pid) {
    // Ids of 0 or below are never signalled, because kill treats them as process groups or every
    // process; -1 marks a server that never started.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (ended(pid, stop_limit)) return;
    kill(pid, SIGKILL);
    // After SIGKILL the child gets another stop_limit to be reaped; the result is not needed.
    ended(pid, std::chrono::milliseconds(stop_limit));
}

}  // namespace

bool xvfb_server::available() { return access(program, X_OK) == 0; }

xvfb_server::xvfb_server() {
    int ready[2];
    // O_CLOEXEC keeps both original pipe ends out of the child; the dup2 below gives the child a
    // descriptor 3 without that flag.
    if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end reaches the server as descriptor 3; it writes the display
    // number there once it accepts connections.
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    // The server's own output goes to /dev/null so it does not mix into the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::vector<std::string> args = {program, "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                           "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The full path is used directly, without a PATH search, and the test's environment is passed
    // through.
    const int spawned = posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Once the parent's copy is closed, the read end reports end of file if the server exits
    // before writing, which ends the wait early.
    close(ready[1]);
    if (spawned != 0) {
        close(ready[0]);
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(spawned));
    }
    std::string text;
    const auto until = std::chrono::steady_clock::now() + start_limit;
    // Waits up to start_limit in 100 ms polls for a complete line; a read of 0 or an error stops
    // waiting at once.
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd waiting{ready[0], POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0) continue;
        char buffer[32];
        const ssize_t got = read(ready[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(ready[0]);
    // Without a newline the number is incomplete or absent, so the half-started server is stopped
    // before throwing.
    if (text.find('\n') == std::string::npos) {
        stop(pid_);
        pid_ = -1;
        throw std::runtime_error("Xvfb did not report a display number");
    }
    // std::stoi reads the leading digits, so "1\n" gives number_ 1 and display_ ":1".
    number_ = std::stoi(text);
    display_ = ":" + std::to_string(number_);
}

xvfb_server::~xvfb_server() {
    stop(pid_);
    // The server removes its lock file when it ends by SIGTERM; one killed
    // would leave it behind.
    std::error_code ignored;
    // The error code is ignored, so a lock file that is already gone is not an error.
    if (number_ >= 0) std::filesystem::remove("/tmp/.X" + std::to_string(number_) + "-lock", ignored);
}

}  // namespace display_test
