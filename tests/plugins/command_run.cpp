/*
 * Runs a program to its end without a shell through posix_spawnp, with standard input taken from a
 * named file or /dev/null and standard output and error sent to files. Two temporary files made by
 * mkstemp receive standard output (unless a target file is given) and standard error. After
 * waitpid, their contents are read back into the result. Both files are unlinked when run_command
 * returns or throws.
 */
#include "command_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace plugin_test {
namespace {

// A temporary file that is removed when the object goes.
class temporary_file {
public:
    temporary_file() {
        // mkstemp fills in the XXXXXX in place and creates the file. The descriptor is closed at
        // once and only the name is kept, because the child reopens the file by path.
        char name[] = "/tmp/qor_command_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) throw std::runtime_error("cannot make a temporary file");
        ::close(fd);
        path_ = name;
    }
    ~temporary_file() { ::unlink(path_.c_str()); }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    const std::string& path() const { return path_; }
    std::string content() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
};

}  // namespace

command_result run_command(const std::vector<std::string>& arguments, const std::string& input,
                           const std::string& output) {
    temporary_file out;
    temporary_file err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? out.path().c_str() : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // O_CREAT is not needed here: mkstemp already created the file, and O_TRUNC empties it.
    posix_spawn_file_actions_addopen(&actions, 2, err.path().c_str(), O_WRONLY | O_TRUNC, 0);
    std::vector<char*> argv;
    // argv points into the strings of `arguments`, which outlive the spawn; the const_cast only
    // fits posix_spawnp's parameter type. The trailing nullptr ends argv as exec requires.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The actions are destroyed before the throw below, so the failing path does not leave them
    // behind.
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    // waitpid is retried only while a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    command_result result;
    // A child ended by a signal has no exit status, so -1 is reported instead.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (output.empty()) result.out = out.content();
    result.err = err.content();
    return result;
}

}  // namespace plugin_test
