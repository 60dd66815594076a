/*
 * Runs the real relay binary as a child process for tests. The constructor makes a scratch folder
 * with a packages folder, can write relay.ini into it, and forks the relay with its standard error
 * on a pipe. A reader thread appends the pipe's output to log_ under lock_, and wait_for_line
 * polls that text until the "listening on tcp" line gives the port. logged, log_text and port_of
 * read the same log. The destructor sends SIGTERM, reaps the child, joins the reader and checks
 * the exit status. run_in and its two callers instead run a relay to its end, with standard error
 * in a file.
 */
#include "tests/relay/relay_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace relay_test {
namespace {

// Stops a relay that did not start as expected: SIGTERM, and SIGKILL only
// when it is still there 10 s later.
void stop_child(pid_t pid) {
    // 1000 waits of 10 ms give the child 10 s to exit on SIGTERM.
    kill(pid, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

relay_process::relay_process(const std::string& settings, settings_from source,
                             std::uint16_t port) {
    // The process id and a random number keep relays in parallel test processes, or in one
    // process, from sharing a folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("qor-relay-test-" + std::to_string(getpid()) + "-" +
               std::to_string(std::random_device()()));
    packages_ = folder_ / "packages";
    std::filesystem::create_directories(packages_);
    const auto config = folder_ / "relay.ini";
    if (source == settings_from::file) {
        std::ofstream(config) << "[relay]\nports = " << port << "\naddress = 127.0.0.1\npackage_folder = "
                              << packages_.string() << "\n" << settings;
    }
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        // The child keeps only the duplicate on standard error. Both pipe ends are closed, so no
        // extra descriptor holds the pipe open.
        dup2(pipe_fds[1], STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        // The relay runs in the scratch folder. Exit code 127 is also what a failed exec gives.
        if (chdir(folder_.c_str()) != 0) _exit(127);
        const std::string path = config.string();
        if (source == settings_from::file) {
            execl(QOR_RELAY_BINARY, QOR_RELAY_BINARY, "--config", path.c_str(),
                  static_cast<char*>(nullptr));
        } else {
            execl(QOR_RELAY_BINARY, QOR_RELAY_BINARY, "--port", "0", static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    // The parent must close the write end. Otherwise read in read_log never sees end of file after
    // the child ends, and joining the reader hangs.
    close(pipe_fds[1]);
    reader_ = std::thread([this, fd = pipe_fds[0]] { read_log(fd); });
    try {
        // A throwing constructor runs no destructor, so the catch block stops and reaps the child
        // itself. It sets pid_ to -1 and joins the reader, since a joinable std::thread being
        // destroyed would terminate the program. Both the time-out in wait_for_line and a failing
        // stoi land here.
        port_ = static_cast<std::uint16_t>(std::stoi(wait_for_line("listening on tcp ")));
    } catch (...) {
        stop_child(pid_);
        pid_ = -1;
        reader_.join();
        throw;
    }
}

std::string relay_process::wait_for_line(const std::string& text) const {
    // Polls every 5 ms for up to 20 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard guard(lock_);
            const auto at = log_.find(text);
            // Only a line whose end has arrived counts, so a line still being written is never
            // returned cut short. For the log "listening on tcp 40123\n" this returns "40123".
            const auto end = at == std::string::npos ? at : log_.find('\n', at);
            if (end != std::string::npos) {
                return log_.substr(at + text.size(), end - at - text.size());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard guard(lock_);
    throw std::runtime_error("qor-relay did not log \"" + text + "\": " + log_);
}

std::uint16_t relay_process::port_of(const std::string& kind) const {
    return static_cast<std::uint16_t>(std::stoi(wait_for_line("listening on " + kind + " ")));
}

relay_process::~relay_process() {
    // With no child, status stays 0, which reads as a clean exit.
    int status = 0;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
    }
    // The child has been reaped by now, so the pipe is at end of file and the reader thread ends.
    if (reader_.joinable()) reader_.join();
    // A clean stop on SIGTERM exits with 0; the sanitizers' reports do not.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "qor-relay ended badly:\n" << log_;
    EXPECT_FALSE(logged("Sanitizer")) << log_;
    // The error code keeps removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void relay_process::read_log(int fd) {
    char buffer[4096];
    while (true) {
        const ssize_t size = read(fd, buffer, sizeof buffer);
        // 0 is end of file and a negative value is an error; either ends the thread.
        if (size <= 0) break;
        std::lock_guard guard(lock_);
        log_.append(buffer, static_cast<std::size_t>(size));
    }
    close(fd);
}

std::size_t resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // VmRSS is given in kB. "VmRSS:   2048 kB" gives stoul 2048, because it skips the spaces
        // and stops at " kB"; that makes 2097152 bytes.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    }
    throw std::runtime_error("no VmRSS for process " + std::to_string(pid));
}

std::string relay_process::log_text() const {
    std::lock_guard guard(lock_);
    return log_;
}

bool relay_process::logged(const std::string& text) const {
    std::lock_guard guard(lock_);
    return log_.find(text) != std::string::npos;
}

bool relay_process::running() const {
    if (pid_ <= 0) return false;
    siginfo_t info{};
    // WNOWAIT leaves an exited child to the destructor's waitpid.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return false;
    }
    return info.si_pid == 0;
}

}  // namespace relay_test

namespace relay_test {

namespace {

std::filesystem::path scratch_folder(const std::string& label) {
    const auto folder = std::filesystem::temp_directory_path() /
                        (label + std::to_string(getpid()) + "-" +
                         std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    return folder;
}

// Runs qor-relay in `folder` with `arguments`, its standard error in a file
// there, until it ends; then removes the folder.
failed_run run_in(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    const std::string output_file = (folder / "output.txt").string();
    std::vector<std::string> texts{QOR_RELAY_BINARY};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into texts, which must stay alive and unchanged until execv.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    failed_run run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, STDERR_FILENO) < 0 || chdir(folder.c_str()) != 0) _exit(127);
        execv(QOR_RELAY_BINARY, argv.data());
        _exit(127);
    }
    // A relay that starts after all is stopped after a while; its exit code
    // then stays -1.
    int status = 0;
    pid_t ended = 0;
    // 2000 waits of 10 ms give the relay 20 s to end by itself.
    for (int i = 0; i < 2000 && ended == 0; ++i) {
        ended = waitpid(pid, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Only a normal exit sets exit_code. A death by signal leaves -1.
    if (ended == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    // stop_child also reaps the child that is still running.
    if (ended == 0) stop_child(pid);
    std::ifstream in(output_file);
    // The file is read only after the child has ended or been stopped, so its output is complete.
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

}  // namespace

// settings is written as the whole relay.ini, with no port or package folder added.
failed_run failed_start(const std::string& settings) {
    const auto folder = scratch_folder("qor-relay-start-");
    const std::string config = (folder / "relay.ini").string();
    std::ofstream(config) << settings;
    return run_in(folder, {"--config", config});
}

failed_run run_to_end(const std::vector<std::string>& arguments) {
    return run_in(scratch_folder("qor-relay-run-"), arguments);
}

}  // namespace relay_test
