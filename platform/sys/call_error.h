#pragma once
// sys::call_error: a failed system call, with the call's name and errno.

#include <cerrno>
#include <string>
#include <system_error>

namespace sys {

class call_error : public std::system_error {
public:
    call_error(std::string call, int error_number)
        : std::system_error(error_number, std::generic_category(), call),
          call_(std::move(call)) {}

    // The name of the system call that failed ("sem_open").
    const std::string& call() const noexcept { return call_; }
    int error_number() const noexcept { return code().value(); }
    // The system's text for the error number.
    std::string reason() const { return code().message(); }

private:
    std::string call_;
};

}  // namespace sys
