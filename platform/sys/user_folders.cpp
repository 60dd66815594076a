/*
 * Finds the home folder and the XDG base folders from the environment, then from the password
 * database, and otherwise returns an empty string.
 */
#include "platform/sys/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace sys {

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir) {
        return found->pw_dir;
    }
    return "";
}

std::string xdg_folder(const char* variable, const char* below_home) {
    // Only a value starting with '/' is taken; an unset, empty or relative one falls back to the
    // home folder.
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') return xdg;
    std::string home = home_folder();
    return home.empty() ? home : home + "/" + below_home;
}

}  // namespace sys
