/*
 * Runs a program through posix_spawnp with its standard input fed from one pipe and its standard
 * output and error sent into a second pipe. After a successful start, a reader thread appends
 * everything the program prints to collected_ under lock_ and signals grown_, which is what
 * wait_for_output waits on and what output() copies. The destructor stops the program, waits for
 * it, and joins the reader only after the program's end has closed the output pipe.
 */
#include "tests/transports/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace ssl_test {
namespace {

void make_pipe(int ends[2]) {
    // O_CLOEXEC makes exec close these original ends in the spawned program, so it keeps only the
    // copies that dup2 places on descriptors 0, 1 and 2.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2 failed: ") + std::strerror(errno));
    }
}

}  // namespace

child_process::child_process(const std::vector<std::string>& arguments) {
    // A program that ended must not take the test down with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Each pipe is read at index 0 and written at index 1: the program reads in[0] and writes
    // out[1].
    int in[2];
    int out[2];
    make_pipe(in);
    make_pipe(out);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Error text goes into the same pipe, so output() and wait_for_output see it too.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    std::vector<char*> argv;
    // These pointers point into `arguments`, which stay alive until posix_spawnp returns.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // posix_spawnp returns an error number instead of setting errno, which is why strerror takes
    // `result` below.
    const int result = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Only the parent's ends are kept. Its copies of the program's ends are closed above, so the
    // reader sees end of file once the program exits.
    input_ = in[1];
    output_ = out[0];
    // A throwing constructor runs no destructor, so both kept ends are closed here, and the reader
    // thread has not been started.
    if (result != 0) {
        ::close(input_);
        ::close(output_);
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(result));
    }
    reader_ = std::thread([this] { read_output(); });
}

child_process::~child_process() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(input_);
    // output_ is closed only after the join, because the reader is still reading from it until
    // then.
    reader_.join();  // the program's end closed its side of the output pipe
    ::close(output_);
}

void child_process::write_input(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
        // A write may be partial, so the loop resumes at `done`. Because SIGPIPE is ignored,
        // writing to a program that has ended throws an error instead of killing the test.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(std::string("write to the program failed: ") + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

bool child_process::wait_for_output(const std::string& text, std::chrono::seconds limit) {
    std::unique_lock guard(lock_);
    return grown_.wait_for(guard, limit, [&] {
        // Closed output also ends the wait early, and the find after it tells found from ended. A
        // program that exits without printing `text` makes this return false before `limit`.
        return collected_.find(text) != std::string::npos || output_closed_;
    }) && collected_.find(text) != std::string::npos;
}

std::string child_process::output() const {
    std::lock_guard guard(lock_);
    return collected_;
}

void child_process::read_output() {
    char buffer[4096];
    for (;;) {
        // The read happens outside the lock, so output() and waiters are not blocked while no
        // bytes arrive.
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard guard(lock_);
        // Zero is end of file, and any other error also ends the reader and wakes every waiter.
        if (n <= 0) {
            output_closed_ = true;
            grown_.notify_all();
            return;
        }
        collected_.append(buffer, static_cast<std::size_t>(n));
        grown_.notify_all();
    }
}

}  // namespace ssl_test
