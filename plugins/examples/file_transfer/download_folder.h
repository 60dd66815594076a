#pragma once
// The receiver's download folder ("QOR Glint" below the configured or the
// user's download folder) and the places of received files below it. Every
// folder below it is opened relative to its parent without following links,
// so no name and no link planted in the folder leads outside it.

#include <optional>
#include <string>

#include "plugins/examples/common/unique_fd.h"

namespace file_transfer {

// A received file's folder (open) and its file name there.
struct file_place {
    qorglint_examples::unique_fd folder;
    std::string leaf;
    std::string shown;  // the file's path, for people
};

class download_folder {
public:
    // The folder's name below the base.
    static constexpr const char* subfolder = "QOR Glint";

    // Creates `base` and its "QOR Glint" folder when missing and opens the
    // latter; nothing (with `error`) when that fails or it is a link.
    static std::optional<download_folder> open(const std::string& base, std::string& error);

    // The place of the relative name `name`, its folders created (mode
    // 0700); nothing (with `error`) for a name that would leave the folder
    // or a folder on the way that is a link or not a folder.
    std::optional<file_place> place(const std::string& name, std::string& error) const;

    const std::string& path() const { return path_; }

private:
    download_folder(qorglint_examples::unique_fd fd, std::string path)
        : fd_(std::move(fd)), path_(std::move(path)) {}

    qorglint_examples::unique_fd fd_;
    std::string path_;
};

// Opens (creating when missing) the folder `name` inside `parent` without
// following a link; returns an invalid descriptor (with `error`) on failure.
qorglint_examples::unique_fd open_child_folder(int parent, const std::string& name,
                                               std::string& error);

}  // namespace file_transfer
