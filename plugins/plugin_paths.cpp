/*
 * Finds the two folders that plugins use below the user's XDG base folders. The package folder is
 * created on a best-effort basis. The unpack root must be a real directory owned by the effective
 * user with mode 0700, and otherwise the call fails with a package_error. Both paths come back
 * ending in "/".
 */
#include "plugins/plugin_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/sys/user_folders.h"
#include "plugins/package/package_error.h"

namespace qor {
namespace {

constexpr const char* plugin_folder_name = "ZELT QOR Plugins";
constexpr const char* unpack_folder_name = "ZELT QOR";

std::string base_folder(const char* variable, const char* below_home) {
    std::string base = sys::xdg_folder(variable, below_home);
    // An empty result means neither the variable nor a home folder is available; throwing here
    // keeps callers from building a path that starts at "/".
    if (base.empty()) {
        throw package_error(std::string("no folder for plugins: neither $") + variable +
                            " nor a home folder is set");
    }
    return base;
}

// Being noreturn lets unpack_root chain its refusals without else branches.
[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw package_error("cannot use the unpack folder '" + path + "': " + reason);
}

}  // namespace

std::string plugin_folder() {
    const std::string folder =
        base_folder("XDG_DATA_HOME", ".local/share") + "/" + plugin_folder_name;
    // A failure here is ignored, because saving a package into the folder reports it later.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder + "/";
}

std::string unpack_root() {
    const std::string base = base_folder("XDG_CACHE_HOME", ".cache");
    std::error_code error;
    // Ignored as well: when the base is still missing, the mkdir below fails and refuses with its
    // errno.
    std::filesystem::create_directories(base, error);
    const std::string root = base + "/" + unpack_folder_name;
    // EEXIST is accepted because an existing entry of that name is checked below, link or not.
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) refuse(root, std::strerror(errno));
    // O_NOFOLLOW and O_DIRECTORY make a link or a non-directory fail to open, so it is refused
    // rather than used.
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) refuse(root, std::strerror(errno));
    struct stat status {};
    const bool examined = ::fstat(fd, &status) == 0;
    // errno is saved now because the fchmod and close that follow may overwrite it.
    const int examine_error = errno;
    // fchmod runs only for our own folder whose permission bits are not already exactly 0700; for
    // example, 0755 or 02700 is changed to 0700.
    const bool private_mode =
        examined && status.st_uid == ::geteuid() &&
        ((status.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    const int mode_error = errno;
    ::close(fd);
    // The refusals come after close so the descriptor is not leaked, and a failed fstat is
    // reported first because status is then still zeroed.
    if (!examined) refuse(root, std::strerror(examine_error));
    if (status.st_uid != ::geteuid()) refuse(root, "it belongs to another user");
    if (!private_mode) refuse(root, std::string("cannot make it private: ") + std::strerror(mode_error));
    return root + "/";
}

}  // namespace qor
