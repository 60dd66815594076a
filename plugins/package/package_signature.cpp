/*
 * Signs and verifies packages. package_digest hashes the description text without "signature", a
 * zero byte and then the payload. sign_package signs that raw digest with PKCS #1 v1.5 padding and
 * encodes it in Base64. verify_package_signature checks the Base64 form and recomputes the digest.
 * It then tries each given key by recovering the signed block and comparing it with the digest.
 */
#include "plugins/package/package_signature.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "core/base64.h"
#include "core/exception.h"
#include "plugins/package/openssl_failure.h"
#include "plugins/package/package_error.h"
#include "plugins/package/package_format.h"

namespace qor {
namespace {

constexpr const char* signature_key = "signature";

using pkey_context_ptr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// The unique_ptr frees the context on every path; a failure to create it becomes a package_error.
pkey_context_ptr context_for(const rsa_key& key) {
    pkey_context_ptr context(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    if (!context) throw_openssl_failure("cannot use the signing key");
    return context;
}

// True when `signature` recovers under `key` to exactly `digest`.
bool recovers_to(const rsa_key& key, const std::string& signature, const std::string& digest) {
    pkey_context_ptr context = context_for(key);
    // A recovered block is never longer than the key's modulus, so this buffer is large enough.
    unsigned char recovered[signing_modulus_bytes];
    std::size_t recovered_size = sizeof recovered;
    // Each step runs only when the one before returned 1; any failure just makes this key not
    // match.
    const bool ok =
        EVP_PKEY_verify_recover_init(context.get()) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_verify_recover(context.get(), recovered, &recovered_size,
                                reinterpret_cast<const unsigned char*>(signature.data()),
                                signature.size()) == 1;
    // A key that does not fit leaves errors queued; clearing them keeps those errors out of a
    // later throw_openssl_failure message.
    ERR_clear_error();
    // The recovered block must be exactly the 64-byte digest. CRYPTO_memcmp takes the same time
    // wherever the bytes differ.
    return ok && recovered_size == package_digest_bytes &&
           CRYPTO_memcmp(recovered, digest.data(), package_digest_bytes) == 0;
}

}  // namespace

std::string signed_description_text(const mirn::string_map& description) {
    return description_text(description, signature_key);
}

std::string package_digest(const mirn::string_map& description, std::string_view payload) {
    const std::string text = signed_description_text(description);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    // The buffer is sized for any digest; for SHA-512, EVP_DigestFinal_ex sets size to 64.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The zero byte mirrors the one that separates the description from the payload in the file.
    const char zero = '\0';
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha512(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
        EVP_DigestUpdate(context.get(), &zero, 1) != 1 ||
        EVP_DigestUpdate(context.get(), payload.data(), payload.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
        throw_openssl_failure("cannot compute SHA-512");
    }
    return std::string(reinterpret_cast<const char*>(digest), size);
}

void verify_package_signature(const mirn::string_map& description, std::string_view payload,
                              const std::vector<rsa_key>& keys) {
    const auto found = description.find(signature_key);
    if (found == description.end()) throw package_error("the package has no signature");
    std::string signature = found->second;
    // The decoder ignores an incomplete last group; a signature must have none.
    if (signature.size() % 4 != 0) throw package_error("the signature is not Base64");
    try {
        // decode_base64 throws xstd::exception for text that is not Base64, and this is reported
        // as a package_error.
        xstd::decode_base64(signature);
    } catch (const xstd::exception&) {
        throw package_error("the signature is not Base64");
    }
    const std::string digest = package_digest(description, payload);
    // The first key that recovers the digest ends the check. With an empty list nothing matches,
    // and the message counts 0 keys.
    for (const rsa_key& key : keys) {
        if (recovers_to(key, signature, digest)) return;
    }
    throw package_error("the signature does not match the package under any of the " +
                        std::to_string(keys.size()) + " trusted keys");
}

std::string sign_package(const mirn::string_map& description, std::string_view payload,
                         const rsa_key& private_key) {
    const std::string digest = package_digest(description, payload);
    pkey_context_ptr context = context_for(private_key);
    // A signature is at most the modulus long. EVP_PKEY_sign sets size to the real length, which
    // is used to trim the string before encoding.
    std::string signature(signing_modulus_bytes, '\0');
    std::size_t size = signature.size();
    if (EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_sign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                      reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) != 1) {
        throw_openssl_failure("cannot sign the package");
    }
    signature.resize(size);
    // Base64 keeps zero bytes and line feeds out of the description value.
    return xstd::encode_base64(signature);
}

}  // namespace qor
