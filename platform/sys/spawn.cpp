#include "platform/sys/spawn.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace sys {
namespace {

// Spawn attributes that give the child a clean signal state: the library's
// threads block or redirect some signals, which a child would inherit.
class clean_signal_attributes {
public:
    clean_signal_attributes() {
        posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~clean_signal_attributes() { posix_spawnattr_destroy(&attr_); }
    clean_signal_attributes(const clean_signal_attributes&) = delete;
    clean_signal_attributes& operator=(const clean_signal_attributes&) = delete;

    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

void reap_in_background(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until this process ends,
        // which is better than blocking the caller until the program exits.
    }
}

}  // namespace

pid_t spawn_detached(const std::vector<std::string>& argv, std::string& error) {
    if (argv.empty() || argv.front().empty()) {
        error = "no program named";
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    clean_signal_attributes attributes;
    pid_t pid = -1;
    const int result =
        posix_spawnp(&pid, args.front(), nullptr, attributes.get(), args.data(), environ);
    if (result != 0) {
        error = std::generic_category().message(result);
        return -1;
    }
    reap_in_background(pid);
    return pid;
}

}  // namespace sys
