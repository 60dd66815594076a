/*
 * Writes the files of one folder, opened once by descriptor, and undoes all it created when
 * destroyed. Each write walks its path components with openat from a copy of that descriptor,
 * creates the missing directories with mode 0700 and never follows a link. It then creates the
 * file exclusively. Every file and directory that was created is recorded, so the destructor
 * removes exactly those.
 */
#include "plugins/unpacked_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/file_descriptor.h"
#include "plugins/package_files.h"

namespace qor {
namespace {

constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

unpacked_files::unpacked_files(std::string folder)
    : folder_(std::move(folder)), folder_fd_(::open(folder_.c_str(), directory_flags)) {
    // O_NOFOLLOW in directory_flags makes a folder that is a link fail here.
    if (folder_fd_ < 0) throw_file_failure("cannot open the unpack folder", folder_, errno);
}

unpacked_files::~unpacked_files() {
    // Files are unlinked first, and the directories follow in reverse creation order so that
    // children go before parents; errors are ignored, and a directory that still holds other
    // entries stays.
    for (const std::string& file : relative_files_) ::unlinkat(folder_fd_, file.c_str(), 0);
    for (auto it = created_directories_.rbegin(); it != created_directories_.rend(); ++it) {
        ::unlinkat(folder_fd_, it->c_str(), AT_REMOVEDIR);
    }
    ::close(folder_fd_);
}

// Returns a descriptor that the caller owns, for the directory holding the last component; for
// example, {"lib", "x", "a.so"} opens lib and then lib/x, recording each one that it had to
// create.
int unpacked_files::open_parent(const std::vector<std::string>& components) {
    // Working on a dup means the closes along the walk never close folder_fd_.
    int fd = ::dup(folder_fd_);
    if (fd < 0) throw_file_failure("cannot open the unpack folder", folder_, errno);
    std::string relative;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        relative += (relative.empty() ? "" : "/") + components[i];
        const char* name = components[i].c_str();
        // A directory that already exists is reused but not recorded, so the destructor leaves it
        // alone.
        if (::mkdirat(fd, name, 0700) == 0) {
            created_directories_.push_back(relative);
        } else if (errno != EEXIST) {
            const int error = errno;
            ::close(fd);
            throw_file_failure("cannot create the folder", folder_ + "/" + relative, error);
        }
        const int next = ::openat(fd, name, directory_flags);
        // errno is captured before close can change it.
        const int error = errno;
        ::close(fd);
        if (next < 0) throw_file_failure("cannot open the folder", folder_ + "/" + relative, error);
        fd = next;
    }
    return fd;
}

std::string unpacked_files::write(const std::vector<std::string>& components,
                                  std::string_view content) {
    std::string relative;
    for (const std::string& component : components) {
        relative += (relative.empty() ? "" : "/") + component;
    }
    const std::string path = folder_ + "/" + relative;
    const sys::file_descriptor parent(open_parent(components));
    sys::file_descriptor file(::openat(parent.get(), components.back().c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (file.get() < 0) throw_file_failure("cannot create", path, errno);
    // The file is recorded before the content is written, so a failed write still leaves it for
    // the destructor to remove.
    relative_files_.push_back(relative);
    files_.push_back(path);
    write_all(file.get(), content, path);
    // A failure that close reports is raised like a failed write.
    if (!file.close()) throw_file_failure("cannot close", path, errno);
    return path;
}

}  // namespace qor
