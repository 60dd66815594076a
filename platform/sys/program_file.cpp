#include "platform/sys/program_file.h"

#include <cerrno>
#include <unistd.h>

#include "platform/sys/call_error.h"

namespace sys {

// readlink adds no terminator and truncates silently. A result that fills the whole buffer may
// have been cut, so the buffer doubles until the length is shorter.
std::string program_file_path() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) throw call_error("readlink", errno);
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);  // possibly cut short: try a larger buffer
    }
}

std::string program_folder() {
    const std::string path = program_file_path();
    // The substring keeps the trailing slash.
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace sys
