/*
 * Clears out unpack folders that no live object holds. For each subfolder of the root, the sweep
 * tries to take the lock on its "writeacc.dat". When it gets the lock, it empties the folder
 * except for that file, releases the lock and then removes the folder. empty_locked_folder is also
 * used on its own by callers that already hold a folder's lock. The sweep catches and logs
 * failures instead of throwing them.
 */
#include "plugins/stale_unpack_sweep.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/log.h"
#include "platform/sys/lock_file.h"
#include "plugins/package/package_error.h"
#include "plugins/plugin_paths.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

constexpr mirn::log_category sweep_log{"plugins"};
constexpr const char* lock_file_name = "writeacc.dat";

// Empties and removes `folder` when its lock can be taken; true when removed.
bool remove_when_stale(const fs::path& folder) {
    int error = 0;
    auto lock = sys::lock_file::acquire((folder / lock_file_name).string(), error);
    // A folder whose lock cannot be taken is left untouched and not counted.
    if (!lock) return false;
    empty_locked_folder(folder.string());
    // Released last: while we hold it, no process can take the folder.
    lock.reset();
    // rmdir succeeds only on an empty folder; otherwise the failure is logged and the folder is
    // not counted.
    if (::rmdir(folder.c_str()) != 0) {
        mirn::log(sweep_log, "cannot remove the stale unpack folder '" + folder.string() +
                                 "': " + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

void empty_locked_folder(const std::string& folder) {
    std::error_code failure;
    std::vector<fs::path> contents;
    // The entries are collected first and removed afterwards, so the removals never change the
    // directory while it is being iterated; errors go into failure and are ignored.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
        // The lock file stays so that the caller's lock remains in place while the rest is
        // removed.
        if (entry.path().filename() != lock_file_name) contents.push_back(entry.path());
    }
    // remove_all removes a link itself, never what it points to.
    for (const fs::path& path : contents) fs::remove_all(path, failure);
}

std::size_t sweep_stale_unpack_folders(const std::string& root) {
    std::size_t removed = 0;
    try {
        // unpack_root may throw package_error, which the catch below logs as "no sweep".
        const fs::path folder = root.empty() ? unpack_root() : root;
        std::error_code failure;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
            std::error_code ignored;
            // symlink_status does not follow links, so a link to a directory is skipped, as are
            // plain files.
            if (entry.symlink_status(ignored).type() != fs::file_type::directory) continue;
            if (remove_when_stale(entry.path())) ++removed;
        }
        // A listing error is logged after the loop, and the folders removed before it still count.
        if (failure) {
            mirn::log(sweep_log, "cannot list the unpack folder '" + folder.string() +
                                     "': " + failure.message());
        }
        if (removed > 0) {
            mirn::log(sweep_log, "removed " + std::to_string(removed) +
                                     " stale unpack folders from '" + folder.string() + "'");
        }
    } catch (const package_error& e) {
        mirn::log(sweep_log, std::string("no sweep of stale unpack folders: ") + e.what());
    } catch (const std::exception& e) {
        mirn::log(sweep_log, std::string("the sweep of stale unpack folders failed: ") + e.what());
    }
    // The count is returned even when an exception cut the sweep short.
    return removed;
}

}  // namespace qor
