/*
 * Builds the code 22017 exception from a failed call's name and errno value, logging it under
 * "socket" before handing it back.
 */
#include "rpt/socket_error.h"

#include <cerrno>
#include <cstring>

#include "core/format.h"
#include "core/log.h"

namespace mirn {

exception socket_error(const char* call, int error_number) {
    exception error(call, 22017, nullptr, {call, error_number, std::strerror(error_number)});
    log({"socket"}, (format("exception in [%1%] - [%2%]") % call % error.description()).str());
    return error;
}

// errno is read here, so nothing that can change errno may run between the failed system call and
// this one.
void throw_socket_error(const char* call) { throw socket_error(call, errno); }

}  // namespace mirn
