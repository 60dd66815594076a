/*
 * Opens the path read-only and accepts only a regular file no larger than the bound, then reads
 * exactly its stated size in a loop. Any failure leaves error_number set and bytes empty.
 */
#include "ui/skin/file_bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::ui {

file_read read_file_bytes(const std::string& path, std::size_t max_bytes) {
    file_read result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error_number = errno;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error_number = errno;
    } else if (!S_ISREG(info.st_mode)) {
        // Pipes, devices and folders alike are reported as EISDIR.
        result.error_number = EISDIR;
    } else if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        result.error_number = EFBIG;
    } else {
        result.bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < result.bytes.size()) {
            const ssize_t n = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
            // Interrupted reads are retried. Reaching the end before the stated size gives EIO.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                result.error_number = n < 0 ? errno : EIO;  // shorter than it said
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!result.ok()) result.bytes.clear();
    return result;
}

}  // namespace qor::ui
