#pragma once
// Runs the real program binary in a test: in a folder (its current
// directory), with its standard error and output appended to files there,
// its standard input a pipe the test writes to, and a private settings folder.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qor_test {

class program_process {
public:
    // Starts `binary` with `arguments` in `folder`. Standard error goes to
    // folder/"stderr.txt", standard output to folder/"stdout.txt";
    // XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME point into the
    // folder; QOR_HEADLESS=1, or with a `display` (":N") DISPLAY set to it
    // and no QOR_HEADLESS, so that the program opens its windows there.
    program_process(const std::string& binary, const std::vector<std::string>& arguments,
                    const std::string& folder, const std::string& display = "");
    ~program_process();  // stops a process that is still running (stop)
    program_process(const program_process&) = delete;
    program_process& operator=(const program_process&) = delete;

    pid_t pid() const { return pid_; }
    // Everything the program has written to standard error so far.
    std::string standard_error() const;
    // Everything the program has written to standard output so far.
    std::string standard_output() const;
    // Writes `line` and a line feed to the program's standard input.
    void type_line(const std::string& line);
    // Waits until `file` in the folder contains `text`; false after `limit`.
    bool wait_for_text(const std::string& file, const std::string& text,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
    bool wait_for_log(const std::string& text,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
        return wait_for_text("stderr.txt", text, limit);
    }
    // The wait status once the process has ended; -1 when it still runs after
    // `limit` (it is then killed).
    int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Ends a process that still runs as a person would: SIGTERM (with SIGCONT
    // for a stopped one), and SIGKILL only when it is still there after
    // `limit` (removing the exit semaphore it leaves). Returns the wait status.
    int stop(std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    // A program that ended without removing its exit semaphore: its standard
    // error and crash report are appended to /tmp/qor-left-exit-semaphores.log
    // and the name is removed.
    void report_left_semaphore() const;

    std::string folder_;
    pid_t pid_ = -1;
    int status_ = 0;  // the wait status, once it ended
    int input_ = -1;  // the write end of the program's standard input
    bool ended_ = false;
};

// The program under a name: the build's binary hard-linked (or copied) into
// `folder` as `name`.
std::string program_named(const std::string& folder, const std::string& name);

// Whether process `pid`'s exit semaphore is still in /dev/shm.
bool exit_semaphore_left(pid_t pid);

// The build's program binaries.
std::string desk_binary();
std::string client_binary();

}  // namespace qor_test
