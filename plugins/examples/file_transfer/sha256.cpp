/*
 * Hashes with SHA-256 through an OpenSSL digest context that the constructor allocates and starts,
 * update feeds, and finish_hex reads out and restarts, so one object can hash file after file.
 */
#include "plugins/examples/file_transfer/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace file_transfer {
namespace {

void start(EVP_MD_CTX* context) {
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

}  // namespace

void sha256::context_free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

sha256::sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_) throw std::runtime_error("out of memory for SHA-256");
    start(context_.get());
}

sha256::~sha256() = default;
sha256::sha256(sha256&&) noexcept = default;
sha256& sha256::operator=(sha256&&) noexcept = default;

void sha256::update(const char* data, std::size_t size) {
    if (size > 0) EVP_DigestUpdate(context_.get(), data, size);
}

std::string sha256::finish_hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &length);
    // Restarting here is what lets the object be reused; the digest is already copied out.
    start(context_.get());
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: each of the 32 digest bytes gives two digits, 64 in all.
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

}  // namespace file_transfer
