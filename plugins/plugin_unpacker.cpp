#include "plugins/plugin_unpacker.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/exception.h"
#include "plugins/package/bundle_names.h"
#include "plugins/package/package_contents_check.h"
#include "plugins/package/package_error.h"
#include "plugins/plugin_extracted.h"
#include "plugins/plugin_paths.h"
#include "plugins/stale_unpack_sweep.h"

namespace qor {
namespace {

// Locks the folder `path` for this object. A link of that name (the unpack
// root is private, so only a damaged or hostile leftover) is removed rather
// than followed.
std::unique_ptr<mirn::lock_directory> lock_folder(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) ::unlink(path.c_str());
    try {
        return std::make_unique<mirn::lock_directory>(path, "");
    } catch (const mirn::exception& e) {
        throw package_error("cannot lock an unpack folder for '" + path + "': " +
                            e.innermost().description());
    }
}

}  // namespace

std::shared_ptr<plugin_extracted> unpack_plugin(const std::string& key, const file_bundle& bundle,
                                                const mirn::string_map& description,
                                                const std::string& root) {
    const std::size_t library = required_library_index(bundle, description);
    check_plain_name(bundle.root, "the bundle's root name");
    auto lock = lock_folder((root.empty() ? unpack_root() : root) + bundle.root);
    // A folder that a crashed process left is ours now that we hold its
    // lock; what it still holds would clash with the bundle's files.
    empty_locked_folder(lock->path());
    auto files = std::make_unique<unpacked_files>(lock->path());
    std::string library_path;
    for (std::size_t i = 0; i < bundle.files.size(); ++i) {
        const bundle_file& file = bundle.files[i];
        std::string path = files->write(bundle_path_components(file.path), file.content);
        if (i == library) library_path = std::move(path);
    }
    return std::make_shared<plugin_extracted>(key, std::move(lock), std::move(files),
                                              std::move(library_path));
}

}  // namespace qor
