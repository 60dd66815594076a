#pragma once
// Failures of OpenSSL calls as package errors.

#include <string>

namespace qor {

// Throws package_error: `what` failed, with the reason of the oldest queued
// OpenSSL error; empties the queue.
[[noreturn]] void throw_openssl_failure(const std::string& what);

}  // namespace qor
