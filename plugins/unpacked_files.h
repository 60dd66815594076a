#pragma once
// Files written below one directory without following any link: each
// directory on a path is opened relative to its parent (O_NOFOLLOW), each
// file is created new (O_EXCL). Everything written is removed again when
// the object goes: the files, then the directories it created, deepest
// first.

#include <string>
#include <string_view>
#include <vector>

namespace qor {

class unpacked_files {
public:
    // Opens the directory `folder` itself without following a link; throws
    // package_error when it cannot.
    explicit unpacked_files(std::string folder);
    ~unpacked_files();

    unpacked_files(const unpacked_files&) = delete;
    unpacked_files& operator=(const unpacked_files&) = delete;

    // Writes `content` to the path made of `components` (checked safe by the
    // bundle reader) below the folder, creating the directories on the way.
    // Returns the file's full path. Throws package_error naming the path and
    // the reason; what was written before stays listed for removal.
    std::string write(const std::vector<std::string>& components, std::string_view content);

    const std::string& folder() const { return folder_; }
    // The full paths of the files written, in order.
    const std::vector<std::string>& files() const { return files_; }

private:
    // The directory below the folder at `components` (all but the last),
    // created where missing; returns an open descriptor the caller closes.
    int open_parent(const std::vector<std::string>& components);

    std::string folder_;
    int folder_fd_ = -1;
    std::vector<std::string> files_;        // full paths
    std::vector<std::string> relative_files_;
    std::vector<std::string> created_directories_;  // relative, parents first
};

}  // namespace qor
