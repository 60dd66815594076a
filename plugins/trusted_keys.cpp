/*
 * Loads the compiled-in PEM keys once and caches them.
 */
#include "plugins/trusted_keys.h"

namespace qor {
namespace {

std::vector<rsa_key> read_trusted_keys() {
    std::vector<rsa_key> keys;
    for (const std::string_view pem : trusted_key_pems()) {
        keys.push_back(rsa_key::from_stored_form(rsa_key::from_pem(pem, false).stored_form()));
    }
    return keys;
}

}  // namespace

const std::vector<rsa_key>& trusted_signing_keys() {
    // A function-local static is initialised once; if reading throws, the next call tries again.
    static const std::vector<rsa_key> keys = read_trusted_keys();
    return keys;
}

}  // namespace qor
