#pragma once
// A directory held for exclusive use for the object's life, marked by a locked
// "writeacc.dat" inside it. When the wanted directory is held by another
// object or process, a fresh sibling (base + name + "_" + eight random hex
// digits) is created and locked instead.

#include <memory>
#include <string>

namespace sys {
class lock_file;
}

namespace mirn {

class lock_directory {
public:
    // Candidates tried before giving up.
    static constexpr int max_attempts = 100;

    // Locks `base` (the current directory when empty); an empty `name` also
    // creates `base`. Throws code 20005 with the last failure as the cause
    // when no candidate could be locked in max_attempts tries.
    lock_directory(std::string base, const std::string& name);
    // Releases the lock file and removes the directory if this object created
    // it and it is empty.
    virtual ~lock_directory();

    lock_directory(const lock_directory&) = delete;
    lock_directory& operator=(const lock_directory&) = delete;

    // The directory actually locked.
    const std::string& path() const { return path_; }

private:
    std::unique_ptr<sys::lock_file> lock_;
    bool created_here_ = false;
    std::string path_;
};

}  // namespace mirn
