#pragma once
// sys::named_semaphore: a POSIX named semaphore that other processes of the
// same user can open by name and post. Failures throw sys::call_error.

#include <semaphore.h>

#include <string>

namespace sys {

class named_semaphore {
public:
    // Creates `name` ("/..." ) afresh with count 0 and owner-only access; a
    // leftover of that name (from an ended process) is removed first.
    static named_semaphore create(const std::string& name);
    // Opens an existing semaphore; ENOENT when there is none of that name.
    static named_semaphore open(const std::string& name);
    // Removes the name; the semaphore itself lives on while it is open.
    // Returns false when there was no such name.
    static bool unlink(const std::string& name);

    named_semaphore(named_semaphore&& other) noexcept;
    named_semaphore& operator=(named_semaphore&& other) noexcept;
    named_semaphore(const named_semaphore&) = delete;
    named_semaphore& operator=(const named_semaphore&) = delete;
    ~named_semaphore();

    // Takes one unit, waiting as long as it takes (signals do not end the wait).
    void wait();
    // Takes one unit if there is one.
    bool try_wait();
    void post();

private:
    explicit named_semaphore(sem_t* handle) : handle_(handle) {}
    void close() noexcept;

    sem_t* handle_;
};

}  // namespace sys
