#include "platform/sys/lock_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

// A holder that releases between our open and our lock leaves us locking an
// unlinked file; each such race costs one more attempt.
constexpr int attempts_after_release_race = 8;

// True when `path` still names the open file `fd`.
bool names_same_file(const std::string& path, int fd) {
    struct stat by_name {};
    struct stat by_fd {};
    return ::stat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
           by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

}  // namespace

std::unique_ptr<lock_file> lock_file::acquire(const std::string& path, int& error) {
    for (int attempt = 0; attempt < attempts_after_release_race; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = errno;
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            ::close(fd);
            return nullptr;
        }
        if (names_same_file(path, fd)) {
            // The file is ours now: start it empty, as a freshly created one.
            if (::ftruncate(fd, 0) != 0) {
                error = errno;
                ::close(fd);
                return nullptr;
            }
            return std::unique_ptr<lock_file>(new lock_file(path, fd));
        }
        ::close(fd);
    }
    error = EWOULDBLOCK;
    return nullptr;
}

lock_file::lock_file(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

lock_file::~lock_file() {
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace sys
