/*
 * Small POSIX helpers: a folder path from an environment variable with a $HOME fallback, creation
 * of a path one prefix at a time, and errno text.
 */
#include "plugins/examples/common/user_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qorglint_examples {

std::string xdg_folder(const char* name, const char* fallback_below_home) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return std::string(home) + "/" + fallback_below_home;
}

std::string make_folders(const std::string& path) {
    if (path.empty()) return "no folder given";
    // The search starts at 1 so that a leading '/' gives no empty first prefix. For "/a/b" the
    // prefixes are "/a", then "/a/b" once find returns npos and substr takes the whole path.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        // EEXIST is accepted for any prefix, even a file, so the stat below is what rejects a
        // final path that is not a folder.
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return "cannot create the folder " + prefix + ": " + error_text(errno);
        }
        if (end == std::string::npos) break;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return path + ": " + error_text(errno);
    if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
    return {};
}

std::string error_text(int error) {
    char buffer[256];
    // This is the GNU strerror_r, which returns a pointer that may point to a static string rather
    // than to buffer.
    return std::string(strerror_r(error, buffer, sizeof buffer));
}

}  // namespace qorglint_examples
