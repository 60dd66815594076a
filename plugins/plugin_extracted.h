#pragma once
// One unpacked plugin package: its files below a locked folder of the
// unpack root, and which of them is the plugin library. Destroying it
// deletes the files, then releases the folder's lock, which removes the
// folder.

#include <memory>
#include <string>
#include <vector>

#include "core/lock_directory.h"
#include "plugins/unpacked_files.h"

namespace qor {

class plugin_extracted {
public:
    // Takes over the folder's lock and the files written below it;
    // `library_path` is one of the files.
    plugin_extracted(std::string key, std::unique_ptr<mirn::lock_directory> lock,
                     std::unique_ptr<unpacked_files> files, std::string library_path);

    plugin_extracted(const plugin_extracted&) = delete;
    plugin_extracted& operator=(const plugin_extracted&) = delete;

    // The entry key, name + "_" + version.
    const std::string& key() const { return key_; }
    const std::string& library_path() const { return library_path_; }
    // The locked folder that holds the files.
    const std::string& folder() const { return lock_->path(); }
    // The full paths of the files written, in bundle order.
    const std::vector<std::string>& files() const { return files_->files(); }

private:
    std::string key_;
    // Declared before the files: members go in reverse order, so the files
    // are deleted before the lock is released.
    std::unique_ptr<mirn::lock_directory> lock_;
    std::unique_ptr<unpacked_files> files_;
    std::string library_path_;
};

}  // namespace qor
