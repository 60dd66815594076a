#pragma once
// The errors of the SSL layer. Every failed OpenSSL call becomes a
// mirn::exception that names the call and the library's reason, and is
// logged under "ExceptionFromSSL" before it is thrown.

#include "core/exception.h"

namespace mirn {

// For calls that report failure only through the library's error queue:
// code 22018 with the call and the reason of the queue's oldest error. The
// queue is emptied, so later calls on this thread start clean.
exception ExceptionFromSSL(const char* where, const char* call);

// For calls on a connection that report an SSL_get_error code: code 22025
// with the call and "<code> (<name>...)", the name carrying the reason text
// for SSL_ERROR_SSL and the system's error text for SSL_ERROR_SYSCALL.
exception ExceptionFromSSL2(const char* where, const char* call, int ssl_error);

}  // namespace mirn
