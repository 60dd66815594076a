/*
 * Reads a package file whole, after checking that it is a regular file within a size bound. Writes
 * one by creating a uniquely named temporary file beside the target, writing and flushing it, then
 * renaming it over the target. throw_file_failure turns an errno value into package_error text,
 * and write_all loops over partial writes; both serve the two file functions. A failed atomic
 * write removes its temporary file, and the target changes only through a successful rename.
 */
#include "plugins/package_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/paths.h"
#include "platform/sys/file_descriptor.h"
#include "plugins/package/package_error.h"

namespace qor {
namespace {

// A name in the folder of `path` that no other writer uses: the process id
// and a counter of this process.
std::string temporary_name(const std::string& path) {
    // Static and atomic, so concurrent callers in one process get distinct numbers, and the pid
    // keeps names apart across processes. For example, directory part "/p", file name "a.plugin",
    // pid 42 and counter 3 give "/p/.a.plugin.42.3.part".
    static std::atomic<unsigned> counter{0};
    return mirn::directory_part(path) + "/." + mirn::file_name_part(path) + "." +
           std::to_string(::getpid()) + "." + std::to_string(++counter) + ".part";
}

}  // namespace

void throw_file_failure(const std::string& what, const std::string& path, int error) {
    throw package_error(what + " '" + path + "': " + std::strerror(error));
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes makes no progress, so it is reported as ENOSPC rather than retried
        // forever.
        if (written <= 0) throw_file_failure("cannot write", path, written < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string read_whole_file(const std::string& path, std::size_t max_bytes) {
    sys::file_descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) throw_file_failure("cannot open", path, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) throw_file_failure("cannot examine", path, errno);
    if (!S_ISREG(status.st_mode)) throw package_error("'" + path + "' is not a regular file");
    // The size is checked before any buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(status.st_size) > max_bytes) {
        throw package_error("'" + path + "' has " + std::to_string(status.st_size) +
                            " bytes, more than the " + std::to_string(max_bytes) +
                            " allowed");
    }
    // The buffer is sized from fstat. A file that grows meanwhile yields only its first st_size
    // bytes, and one that shrinks reaches end of file early and is refused.
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw_file_failure("cannot read", path, errno);
        if (got == 0) throw package_error("'" + path + "' became shorter while it was read");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

void write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode) {
    const std::string temporary = temporary_name(path);
    sys::file_descriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0) throw_file_failure("cannot create", temporary, errno);
    // Any failure after creation, including a failed rename, removes the temporary file before the
    // exception is passed on.
    try {
        write_all(file.get(), bytes, temporary);
        // Flushed before the rename, so the target name never points at data that is not yet on
        // disk.
        if (::fsync(file.get()) != 0) throw_file_failure("cannot flush", temporary, errno);
        // Closed explicitly so that a close error is reported, not lost in the descriptor's
        // destructor.
        if (!file.close()) throw_file_failure("cannot close", temporary, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) throw_file_failure("cannot rename to", path, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace qor
