/*
 * Computes MD5 through OpenSSL's EVP interface, fetching the algorithm once and turning any
 * failure into a code 20005 exception whose cause carries OpenSSL's error text.
 */
#include "core/md5.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "core/location_error.h"

namespace xstd {

namespace {

// Fetched once: looking the algorithm up costs more than hashing a short text.
const EVP_MD* md5_algorithm() {
    // A failed fetch is cached as null too, so every later call throws without trying again.
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return algorithm;
}

}  // namespace

std::string md5_digest(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const EVP_MD* algorithm = md5_algorithm();
    if (algorithm == nullptr ||
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, algorithm, nullptr) != 1) {
        char reason[256];
        ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
        MIRN_THROW_LOCATION_BECAUSE("xstd::md5_digest", std::string("MD5 unavailable: ") + reason);
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace xstd
