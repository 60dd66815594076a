/*
 * Wraps the POSIX working-directory and directory calls, and each failure throws a location error
 * that names the function, the path and the system message for errno. expand_filename makes a name
 * absolute against the current directory and resolves "." and ".." as text, without looking at the
 * file system. The last two functions split path strings and accept both "/" and "\\" as
 * separators.
 */
#include "core/paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "core/location_error.h"
#include "core/text.h"

namespace mirn {
namespace {

[[noreturn]] void fail(const char* function, const std::string& path, int error) {
    MIRN_THROW_LOCATION_BECAUSE(function, "'" + path + "': " + std::generic_category().message(error));
}

// Resolves "." and ".." and drops empty components of an absolute path.
std::string normalise_absolute(const std::string& path) {
    // A ".." at the root has nothing to pop and stays at the root: "/../a" gives "/a".
    std::vector<std::string> parts;
    for (std::string& part : xstd::split("/", path)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string result(1, '/');
    result += xstd::join(parts, "/");
    // A trailing slash is kept: "/a/./b/../c/" gives "/a/c/", while "/" stays "/". The path must
    // not be empty, and expand_filename rejects an empty name before calling this.
    if (path.back() == '/' && result.size() > 1) result += '/';
    return result;
}

}  // namespace

std::string get_current_dir() {
    std::string buffer(256, '\0');
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles and the call
    // is retried; any other error throws.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) fail("mirn::get_current_dir", ".", errno);
        buffer.resize(buffer.size() * 2);
    }
    // Cuts the string at the terminator getcwd wrote.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

void change_current_dir(const std::string& path) {
    if (::chdir(path.c_str()) != 0) fail("mirn::change_current_dir", path, errno);
}

std::string expand_filename(const std::string& name) {
    if (name.empty()) fail("mirn::expand_filename", name, ENOENT);
    // A NUL inside the name would silently shorten the path seen through c_str, so it is rejected
    // as EINVAL.
    if (name.find('\0') != std::string::npos) fail("mirn::expand_filename", name, EINVAL);
    if (name.front() == '/') return normalise_absolute(name);
    return normalise_absolute(get_current_dir() + "/" + name);
}

void create_directory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    // errno is saved because stat may overwrite it. An existing directory counts as success, while
    // an existing non-directory reports EEXIST.
    const int error = errno;
    struct stat existing {};
    if (error == EEXIST && ::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        return;
    }
    fail("mirn::create_directory", path, error);
}

void remove_directory(const std::string& path) {
    if (::rmdir(path.c_str()) != 0) fail("mirn::remove_directory", path, errno);
}

// The part after the last separator of either kind: "a/b\\c.txt" gives "c.txt", and a trailing
// separator gives "".
std::string file_name_part(std::string_view path) {
    const auto separator = path.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// "a.txt" gives ".", "/a.txt" gives "/" and "docs/a.txt" gives "docs".
std::string directory_part(std::string_view path) {
    if (path.find_first_of("/\\") == std::string_view::npos) return ".";
    const auto slash = path.rfind('/');
    if (slash == 0) return "/";
    std::string_view directory = slash == std::string_view::npos ? path : path.substr(0, slash);
    const auto backslash = directory.rfind('\\');
    if (backslash != std::string_view::npos) directory = directory.substr(0, backslash);
    return std::string(directory);
}

}  // namespace mirn
