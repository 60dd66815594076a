/*
 * Opens the download base by path, then each folder below it with openat relative to an already
 * open descriptor, refusing links through O_NOFOLLOW. open builds the base and its "QOR Glint"
 * child. place duplicates that descriptor and walks a received name's folders one by one. The
 * returned file_place holds the innermost folder open, together with the leaf to create there.
 */
#include "plugins/examples/file_transfer/download_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "plugins/examples/common/user_folders.h"
#include "plugins/examples/file_transfer/relative_name.h"

namespace file_transfer {

using qorglint_examples::error_text;
using qorglint_examples::unique_fd;

unique_fd open_child_folder(int parent, const std::string& name, std::string& error) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    unique_fd folder(::openat(parent, name.c_str(), flags));
    // Only a missing entry is created, and afterwards it is opened again. EEXIST means the folder
    // appeared between the two calls; it is then opened like any other.
    if (!folder && errno == ENOENT) {
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create the folder \"" + name + "\": " + error_text(errno);
            return {};
        }
        folder = unique_fd(::openat(parent, name.c_str(), flags));
    }
    if (!folder) {
        // O_NOFOLLOW makes a link fail with ELOOP, and O_DIRECTORY makes a file fail with ENOTDIR,
        // so both get the same message.
        error = errno == ELOOP || errno == ENOTDIR
                    ? "\"" + name + "\" is a link or not a folder"
                    : "cannot open the folder \"" + name + "\": " + error_text(errno);
    }
    return folder;
}

std::optional<download_folder> download_folder::open(const std::string& base, std::string& error) {
    if (std::string made = qorglint_examples::make_folders(base); !made.empty()) {
        error = made;
        return std::nullopt;
    }
    // The base is created and opened by path without O_NOFOLLOW; only the folders below it are
    // checked for links.
    unique_fd base_fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base_fd) {
        error = "cannot open the folder " + base + ": " + error_text(errno);
        return std::nullopt;
    }
    unique_fd folder = open_child_folder(base_fd.get(), subfolder, error);
    if (!folder) {
        // open_child_folder's error names only the child, so the base is put in front of it.
        error = base + ": " + error;
        return std::nullopt;
    }
    return download_folder(std::move(folder), base + "/" + subfolder);
}

std::optional<file_place> download_folder::place(const std::string& name, std::string& error) const {
    std::optional<std::vector<std::string>> parts = split_relative_name(name, error);
    if (!parts) return std::nullopt;
    file_place place;
    // The last part is the file's name; the parts before it are folders, opened in order.
    place.leaf = parts->back();
    parts->pop_back();
    // The walk starts from a duplicate, so fd_ itself is never replaced while place.folder moves
    // down the folders.
    place.folder = unique_fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!place.folder) {
        error = "cannot use the download folder: " + error_text(errno);
        return std::nullopt;
    }
    for (const std::string& part : *parts) {
        place.folder = open_child_folder(place.folder.get(), part, error);
        if (!place.folder) return std::nullopt;
    }
    // shown joins the folder path with the name as given and serves display only. The file is
    // reached through the descriptor chain.
    place.shown = path_ + "/" + name;
    return place;
}

}  // namespace file_transfer
