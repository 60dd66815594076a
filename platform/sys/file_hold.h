#pragma once
// Holds on files that a live process is using, such as its log: a hold is a
// shared advisory lock (flock) on an open of the file, which every other
// process can see. Such a file is renamed or removed only while nobody else
// holds it, so two programs started in one folder leave each other's live
// files alone. The locks are advisory: they bind only programs that ask.

#include <memory>
#include <string>

namespace sys {

// Takes a shared hold on the already open file `fd`; it lasts until `fd` is
// closed. Returns 0 or the errno of the failure.
int hold_open_file(int fd);

// A shared hold through an open of its own: the file is created when missing
// (never truncated) and held until the object goes.
class file_hold {
public:
    // Null with `error` set (an errno value) when the file cannot be opened
    // or held.
    static std::unique_ptr<file_hold> take(const std::string& path, int& error);
    ~file_hold();
    file_hold(const file_hold&) = delete;
    file_hold& operator=(const file_hold&) = delete;

private:
    explicit file_hold(int fd) : fd_(fd) {}
    int fd_;
};

// Removes `path` unless another open of it holds a lock. Returns 0 when it
// was removed or did not exist, EWOULDBLOCK when it is held, else the errno
// of the failure.
int remove_unless_held(const std::string& path);

// Renames `from` to `to` unless another open of `from` holds a lock; the
// results are those of remove_unless_held (ENOENT when `from` is missing).
int rename_unless_held(const std::string& from, const std::string& to);

}  // namespace sys
