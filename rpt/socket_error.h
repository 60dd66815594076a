#pragma once
// The errors of the socket layer: every failed socket call is code 22017
// ("socket function %s failed with error code %d, reason: %s") and is logged
// under "socket" before it is thrown.

#include <string>

#include "core/exception.h"

namespace mirn {

// The code 22017 exception for `call` failing with `error_number` (an errno
// value), described with the system's text for it; logs it first.
exception socket_error(const char* call, int error_number);

// Throws socket_error(call, errno).
[[noreturn]] void throw_socket_error(const char* call);

}  // namespace mirn
