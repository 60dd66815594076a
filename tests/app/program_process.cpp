/*
 * Starts a program binary as a child process with fork and execve: its environment is rebuilt
 * around a test folder, its standard error and output are appended to files there, and its
 * standard input is a pipe the test writes lines into. The test reads output by rereading those
 * files and polls for the end with waitpid and WNOHANG. stop escalates from SIGTERM to SIGKILL.
 * The destructor stops the child, closes the pipe and logs any exit semaphore that was left, in
 * that order, because the report needs the reaped status. Free helpers name the build's binaries,
 * place a named copy, and look for leftover semaphores in /dev/shm.
 */
#include "tests/app/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/exit_watcher.h"
#include "platform/sys/named_semaphore.h"
#include "tests/app/app_test_support.h"

extern char** environ;

namespace qor_test {
namespace {

// Drops inherited XDG_* and QOR_HEADLESS entries, and DISPLAY when a display is given, so that the
// child sees only the values added below. For example, folder "/tmp/t" gives
// XDG_CONFIG_HOME=/tmp/t/config.
std::vector<std::string> child_environment(const std::string& folder, const std::string& display) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("XDG_CONFIG_HOME=", 0) == 0 || text.rfind("XDG_DATA_HOME=", 0) == 0 ||
            text.rfind("XDG_CACHE_HOME=", 0) == 0 || text.rfind("QOR_HEADLESS=", 0) == 0 ||
            (!display.empty() && text.rfind("DISPLAY=", 0) == 0)) {
            continue;
        }
        env.push_back(text);
    }
    env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
    env.push_back("XDG_DATA_HOME=" + folder + "/data");
    env.push_back("XDG_CACHE_HOME=" + folder + "/cache");
    env.push_back(display.empty() ? "QOR_HEADLESS=1" : "DISPLAY=" + display);
    return env;
}

// The pointers point into the strings' own buffers, so `texts` must outlive them and stay
// unchanged. The final nullptr ends the array, as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

program_process::program_process(const std::string& binary,
                                 const std::vector<std::string>& arguments,
                                 const std::string& folder, const std::string& display)
    : folder_(folder) {
    // argv[0] is the binary's path, which is also the path execve runs.
    std::vector<std::string> argv_texts{binary};
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    // All the strings and pointers are built before fork, so the child needs no allocation.
    std::vector<std::string> env_texts = child_environment(folder, display);
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp = pointers(env_texts);
    const std::string error_file = folder + "/stderr.txt";
    const std::string output_file = folder + "/stdout.txt";
    int input[2];
    // O_CLOEXEC keeps the program from inheriting the write end. It gets only the read end,
    // through dup2, whose copy does not carry the flag.
    if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec. Appending lets
        // two programs share one folder.
        const int flags = O_WRONLY | O_CREAT | O_APPEND;
        const int fd = ::open(error_file.c_str(), flags, 0600);
        const int out = ::open(output_file.c_str(), flags, 0600);
        if (fd < 0 || out < 0 || ::chdir(folder_.c_str()) != 0 || ::dup2(fd, STDERR_FILENO) < 0 ||
            ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(input[0], STDIN_FILENO) < 0) {
            // Exit status 127 marks a child that failed before exec.
            _exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails.
        _exit(127);
    }
    ::close(input[0]);
    input_ = input[1];
}

// Loops because write may take fewer bytes than asked; a return of zero or less throws.
void program_process::type_line(const std::string& line) {
    const std::string bytes = line + "\n";
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(input_, bytes.data() + written, bytes.size() - written);
        if (n <= 0) throw std::runtime_error("the program's input is closed");
        written += static_cast<std::size_t>(n);
    }
}

program_process::~program_process() {
    // stop has to run first so that ended_ and status_ are set before report_left_semaphore checks
    // them.
    stop();
    if (input_ >= 0) ::close(input_);
    report_left_semaphore();
}

void program_process::report_left_semaphore() const {
    // Only a reaped process is reported, since only then is its end certain.
    if (pid_ <= 0 || !ended_ || !exit_semaphore_left(pid_)) return;
    // The program ended without removing its exit semaphore's name: it did
    // not end by a way of its own. What it said goes where a developer finds
    // it after the run (the test's folder is removed); the name is removed.
    std::ofstream("/tmp/qor-left-exit-semaphores.log", std::ios::app)
        << "== pid " << pid_ << ", wait status " << status_ << ", folder " << folder_ << "\n"
        << standard_error() << read_file(folder_ + "/coredump.txt") << "\n";
    sys::named_semaphore::unlink(mirn::exit_semaphore_name(pid_));
}

// Returns -1 with nothing to do when no child was started or it was already reaped.
int program_process::stop(std::chrono::milliseconds limit) {
    if (pid_ <= 0 || ended_) return -1;
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);
    const int status = wait_exit(limit);
    if (status != -1) return status;
    ::kill(pid_, SIGKILL);
    int killed = 0;
    ::waitpid(pid_, &killed, 0);
    ended_ = true;
    status_ = killed;
    // A killed program cannot remove its exit semaphore's name: no test
    // leaves one behind.
    sys::named_semaphore::unlink(mirn::exit_semaphore_name(pid_));
    return killed;
}

std::string program_process::standard_error() const {
    return read_file(folder_ + "/stderr.txt");
}

std::string program_process::standard_output() const {
    return read_file(folder_ + "/stdout.txt");
}

bool program_process::wait_for_text(const std::string& file, const std::string& text,
                                    std::chrono::milliseconds limit) const {
    // Polls every 20 ms and rereads the whole file each time. With a zero limit it reads nothing
    // and returns false.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (read_file(folder_ + "/" + file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Once the child has been reaped, the loop is skipped and later calls return -1, not the kept
// status.
int program_process::wait_exit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && !ended_) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            status_ = status;
            return status;
        }
        // The deadline is checked after waitpid, so even a zero limit checks once.
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string program_named(const std::string& folder, const std::string& name) {
    const std::filesystem::path target = std::filesystem::path(folder) / name;
    std::error_code error;
    // A hard link shares the build's file without copying it. When linking fails, copy_file runs,
    // and with default options it throws if the target already exists.
    std::filesystem::create_hard_link(desk_binary(), target, error);
    if (error) std::filesystem::copy_file(desk_binary(), target);
    return target.string();
}

bool exit_semaphore_left(pid_t pid) {
    // Named semaphores live in /dev/shm as "sem." + the name without its "/".
    return std::filesystem::exists("/dev/shm/sem." + mirn::exit_semaphore_name(pid).substr(1));
}

// QOR_BIN_DIR is a build-time macro naming the folder of the binaries.
std::string desk_binary() { return std::string(QOR_BIN_DIR) + "/qordesk"; }
std::string client_binary() { return std::string(QOR_BIN_DIR) + "/qorclient"; }

}  // namespace qor_test
