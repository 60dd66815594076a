/*
 * Turns OpenSSL failures into mirn::exception values for callers to throw. ExceptionFromSSL serves
 * calls that fail only through the thread's error queue and reports its oldest entry;
 * ExceptionFromSSL2 names an SSL_get_error code, adding the queue's reason or the system error
 * text. Both log the failure and leave the queue empty.
 */
#include "transports/ssl_error.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/format.h"
#include "core/log.h"

namespace mirn {
namespace {

// The reason of the oldest queued error ("no error queued" when there is
// none); empties the queue.
std::string take_reason() {
    // Only the oldest error is reported; the clear drops any later ones so they cannot show up in
    // the next failure on this thread.
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    if (error == 0) return "no error queued";
    // When the library has no reason text for the code, the full error string is used;
    // ERR_error_string_n truncates it to the 256-byte buffer.
    const char* reason = ERR_reason_error_string(error);
    if (reason) return reason;
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return text;
}

std::string ssl_error_name(int ssl_error, int system_error) {
    switch (ssl_error) {
    case SSL_ERROR_NONE:
        return "(SSL_ERROR_NONE)";
    case SSL_ERROR_SSL:
        return "(SSL_ERROR_SSL: '" + take_reason() + "')";
    case SSL_ERROR_WANT_READ:
        return "(SSL_ERROR_WANT_READ)";
    case SSL_ERROR_WANT_WRITE:
        return "(SSL_ERROR_WANT_WRITE)";
    case SSL_ERROR_WANT_X509_LOOKUP:
        return "(SSL_ERROR_WANT_X509_LOOKUP)";
    case SSL_ERROR_SYSCALL:
        // A system error of 0 with SSL_ERROR_SYSCALL is reported as the peer closing the
        // connection.
        return std::string("(SSL_ERROR_SYSCALL: '") +
               (system_error ? std::strerror(system_error) : "connection closed by the peer") +
               "')";
    case SSL_ERROR_ZERO_RETURN:
        return "(SSL_ERROR_ZERO_RETURN)";
    case SSL_ERROR_WANT_CONNECT:
        return "(SSL_ERROR_WANT_CONNECT)";
    default:
        return "(unknown error)";
    }
}

}  // namespace

exception ExceptionFromSSL(const char* where, const char* call) {
    const std::string reason = take_reason();
    log({"ExceptionFromSSL"},
        (format("SSL exception in %1%, cause %2%, reason '%3%'") % where % call % reason).str());
    return exception(where, 22018, nullptr, {call, reason});
}

exception ExceptionFromSSL2(const char* where, const char* call, int ssl_error) {
    // errno is saved first, since building the name, logging and clearing may change it.
    const int system_error = errno;
    const std::string detail = std::to_string(ssl_error) + " " + ssl_error_name(ssl_error, system_error);
    // Clears what SSL_ERROR_SSL did not take, or the whole queue for other codes.
    ERR_clear_error();
    log({"ExceptionFromSSL"},
        (format("SSL exception in %1%, cause %2%, SSL_get_error %3%") % where % call % detail).str());
    return exception(where, 22025, nullptr, {call, detail});
}

}  // namespace mirn
