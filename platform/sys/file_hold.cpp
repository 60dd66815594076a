#include "platform/sys/file_hold.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace sys {
namespace {

// Runs `change` (which returns 0 or -1 with errno) while holding `path`
// exclusively, unless someone else holds it. A file that cannot be opened
// to check (no read permission) is changed unchecked: no program of ours
// could hold it either.
template <class Change>
int change_unless_held(const std::string& path, Change change) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) return ENOENT;
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    const int result = change() == 0 ? 0 : errno;
    if (fd >= 0) ::close(fd);  // also releases the exclusive lock
    return result;
}

}  // namespace

// Waits for a check of another process (an exclusive lock held only briefly).
int hold_open_file(int fd) { return ::flock(fd, LOCK_SH) == 0 ? 0 : errno; }

std::unique_ptr<file_hold> file_hold::take(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    error = hold_open_file(fd);
    if (error != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<file_hold>(new file_hold(fd));
}

file_hold::~file_hold() { ::close(fd_); }

int remove_unless_held(const std::string& path) {
    const int result = change_unless_held(path, [&] { return ::unlink(path.c_str()); });
    return result == ENOENT ? 0 : result;
}

int rename_unless_held(const std::string& from, const std::string& to) {
    return change_unless_held(from, [&] { return ::rename(from.c_str(), to.c_str()); });
}

}  // namespace sys
