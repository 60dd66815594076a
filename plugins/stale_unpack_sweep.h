#pragma once
// Removing the unpack folders that ended processes left behind. A live
// folder holds its "writeacc.dat" with an exclusive flock for as long as its
// plugin_extracted lives; the kernel drops that lock when the process ends,
// however it ends. So a folder whose lock file we can lock is stale.

#include <cstddef>
#include <string>

namespace qor {

// Removes everything in the unpack folder `folder` but its lock file,
// never following a link (a link itself is removed). The caller holds the
// folder's lock. Never throws.
void empty_locked_folder(const std::string& folder);

// Sweeps the folders of `root` (unpack_root() when empty): each folder that
// is not a link and whose lock file can be taken is emptied without
// following links and removed. Logs what it removed and what it could not.
// Returns the number of folders removed. Never throws.
std::size_t sweep_stale_unpack_folders(const std::string& root = {});

}  // namespace qor
