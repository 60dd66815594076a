/*
 * list_outgoing turns a path into the files to send. It follows the given path itself through
 * fs::status, but walks a folder without following links, then sorts the result by the receiver's
 * name. content_id gives an open file a string that changes when its device, inode, size or
 * modification time does.
 */
#include "plugins/examples/file_transfer/outgoing_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "plugins/examples/common/user_folders.h"

namespace file_transfer {

namespace fs = std::filesystem;

std::vector<outgoing_file> list_outgoing(const std::string& path, std::string& error,
                                         std::vector<std::string>& skipped) {
    std::vector<outgoing_file> files;
    std::error_code failure;
    // The path a person gave is followed when it is a link; links inside a
    // folder are not.
    const fs::path given = fs::path(path).lexically_normal();
    const fs::file_status status = fs::status(given, failure);
    // A path ending in '/' has no filename after normalizing, so the name comes from the parent:
    // "docs/" gives "docs". An empty result, as for "/", is refused below.
    const std::string base_name = given.has_filename() ? given.filename().string()
                                                       : given.parent_path().filename().string();
    if (failure) {
        error = path + ": " + failure.message();
        return files;
    }
    if (fs::is_regular_file(status)) {
        // A single file is sent under its own name, with no folder.
        files.push_back({given.string(), base_name});
        return files;
    }
    if (!fs::is_directory(status) || base_name.empty()) {
        error = path + " is neither a file nor a folder";
        return files;
    }
    // directory_options::none means links to folders are not descended into. An error during the
    // walk ends it and returns an empty list.
    fs::recursive_directory_iterator walk(given, fs::directory_options::none, failure);
    for (; !failure && walk != fs::recursive_directory_iterator(); walk.increment(failure)) {
        const fs::directory_entry& entry = *walk;
        std::error_code kind_failure;
        // Only regular files that are not links are sent. Plain folders are walked into silently,
        // while links and special files go into skipped.
        if (entry.is_symlink(kind_failure) || !entry.is_regular_file(kind_failure)) {
            if (!entry.is_directory(kind_failure) || entry.is_symlink(kind_failure)) {
                skipped.push_back(entry.path().string());
            }
            continue;
        }
        files.push_back({entry.path().string(),
                         base_name + "/" + entry.path().lexically_relative(given).generic_string()});
    }
    if (failure) {
        error = path + ": " + failure.message();
        files.clear();
        return files;
    }
    // Sorting by the receiver's name gives a stable order, since the directory walk's order is
    // unspecified.
    std::sort(files.begin(), files.end(),
              [](const outgoing_file& a, const outgoing_file& b) { return a.name < b.name; });
    // An empty folder, or one whose entries were all skipped, sets error along with the empty
    // list.
    if (files.empty()) error = "the folder " + path + " holds no file";
    return files;
}

std::string content_id(int fd, std::uint64_t& size, std::string& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = qorglint_examples::error_text(errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return {};
    }
    size = static_cast<std::uint64_t>(info.st_size);
    // The time is taken in nanoseconds: 5 s and 7 ns give 5000000007, so a rewrite within the same
    // second still changes the id.
    const std::uint64_t modified = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                                   static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    return std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino) + "-" +
           std::to_string(size) + "-" + std::to_string(modified);
}

}  // namespace file_transfer
