/*
 * Turns the oldest queued OpenSSL error into a package_error message.
 */
#include "plugins/package/openssl_failure.h"

#include <openssl/err.h>

#include "plugins/package/package_error.h"

namespace qor {

void throw_openssl_failure(const std::string& what) {
    const unsigned long error = ERR_get_error();
    // Empties the queue so that stale errors cannot appear in later messages.
    ERR_clear_error();
    char reason[256] = "no reason given";
    if (error != 0) ERR_error_string_n(error, reason, sizeof reason);
    throw package_error(what + " (" + reason + ")");
}

}  // namespace qor
