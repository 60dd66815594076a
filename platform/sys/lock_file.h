#pragma once
// An exclusively held lock file: created when missing, held with an exclusive
// advisory lock that no other open of the file (in this or another process)
// can take, and removed when released.

#include <memory>
#include <string>

namespace sys {

class lock_file {
public:
    // Creates `path` if needed and locks it without waiting. Returns null and
    // sets `error` (an errno value; EWOULDBLOCK when someone else holds it)
    // when the file cannot be created or is held elsewhere.
    static std::unique_ptr<lock_file> acquire(const std::string& path, int& error);

    // Unlinks the file, then closes it: whoever opens the name next gets a
    // fresh file, never the one that is being released.
    ~lock_file();

    lock_file(const lock_file&) = delete;
    lock_file& operator=(const lock_file&) = delete;

    const std::string& path() const { return path_; }

private:
    lock_file(std::string path, int fd);

    std::string path_;
    int fd_;
};

}  // namespace sys
