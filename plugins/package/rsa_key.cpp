/*
 * Wraps an OpenSSL RSA key for signing packages. It generates 4096-bit keys, reads and writes PEM
 * text, and converts the public half to and from a stored form. That form holds two
 * length-prefixed big-endian numbers, the modulus and then the exponent. Each number must have
 * exactly the byte count the signing code expects, so stored_form and from_stored_form agree.
 * OpenSSL failures become package_error through throw_openssl_failure, and owned handles sit in
 * unique_ptrs with matching deleters.
 */
#include "plugins/package/rsa_key.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include "plugins/package/openssl_failure.h"
#include "plugins/package/package_error.h"

namespace qor {
namespace {

constexpr int key_bits = 4096;
// Each number in the stored form is preceded by its length in two bytes, high byte first.
constexpr std::size_t length_bytes = 2;

struct bio_free {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using bio_ptr = std::unique_ptr<BIO, bio_free>;

struct bn_free {
    void operator()(BIGNUM* number) const { BN_free(number); }
};
using bn_ptr = std::unique_ptr<BIGNUM, bn_free>;

// Encrypted private keys are not asked for a passphrase: reading fails.
int no_passphrase(char*, int, int, void*) { return 0; }

// EVP_PKEY_get_bn_param allocates a new BIGNUM, which the returned pointer owns and frees.
bn_ptr key_number(const EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1) {
        throw_openssl_failure(std::string("the RSA key has no parameter ") + name);
    }
    return bn_ptr(number);
}

// Appends the 2-byte big-endian length `size` and `number` in that many bytes.
void push_number(std::string& out, const BIGNUM* number, std::size_t size, const char* what) {
    // The byte count must match exactly, not just fit, so every stored key has the same layout.
    if (static_cast<std::size_t>(BN_num_bytes(number)) != size) {
        throw package_error(std::string("the signing key's ") + what + " has " +
                            std::to_string(BN_num_bytes(number)) + " bytes, not " +
                            std::to_string(size));
    }
    // High byte first: a length of 512 is written as 02 00.
    out += static_cast<char>(size >> 8);
    out += static_cast<char>(size & 0xFF);
    const std::size_t start = out.size();
    out.resize(start + size);
    // BN_bn2binpad pads with leading zeros up to `size`, though the check above already makes the
    // number fill it.
    BN_bn2binpad(number, reinterpret_cast<unsigned char*>(out.data() + start),
                 static_cast<int>(size));
}

// Reads a length that must be `size` and a number of that many bytes.
bn_ptr pop_number(std::string_view& rest, std::size_t size, const char* what) {
    // Fails when fewer than the two length bytes plus the number remain, or when the length read
    // differs from the expected one.
    if (rest.size() < length_bytes + size ||
        (static_cast<unsigned char>(rest[0]) << 8 | static_cast<unsigned char>(rest[1])) !=
            static_cast<int>(size)) {
        throw package_error(std::string("the stored signing key has no ") + what + " of " +
                            std::to_string(size) + " bytes");
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(rest.data() + length_bytes);
    // Moves `rest` past this number so that the next call reads the one after it.
    rest.remove_prefix(length_bytes + size);
    // A null result from BN_bin2bn is caught by the check in from_stored_form.
    return bn_ptr(BN_bin2bn(bytes, static_cast<int>(size), nullptr));
}

// Copies the memory BIO's contents out, so the text outlives the BIO that the caller frees.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

rsa_key rsa_key::generate() {
    evp_pkey_ptr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(key_bits)));
    if (!key) throw_openssl_failure("cannot generate an RSA key");
    return rsa_key(std::move(key));
}

rsa_key rsa_key::from_pem(std::string_view pem, bool private_half) {
    // BIO_new_mem_buf reads `pem` in place, and `pem` outlives the BIO here.
    bio_ptr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) throw_openssl_failure("cannot read the PEM text");
    // no_passphrase makes an encrypted private key fail to read instead of prompting for a
    // passphrase.
    evp_pkey_ptr key(private_half
                         ? PEM_read_bio_PrivateKey(bio.get(), nullptr, no_passphrase, nullptr)
                         : PEM_read_bio_PUBKEY(bio.get(), nullptr, no_passphrase, nullptr));
    const char* expected = private_half ? "an unencrypted private key" : "a public key";
    if (!key) throw_openssl_failure(std::string("the PEM text holds no ") + expected);
    // A key of another type can parse as PEM, so the type is checked as well.
    if (!EVP_PKEY_is_a(key.get(), "RSA")) {
        throw package_error(std::string("the PEM text holds ") + expected + " that is not RSA");
    }
    return rsa_key(std::move(key));
}

rsa_key rsa_key::from_stored_form(std::string_view stored) {
    std::string_view rest = stored;
    const bn_ptr modulus = pop_number(rest, signing_modulus_bytes, "modulus");
    const bn_ptr exponent = pop_number(rest, signing_exponent_bytes, "exponent");
    // Trailing bytes are refused, so a stored key has exactly one valid length.
    if (!rest.empty()) throw package_error("the stored signing key has bytes after its exponent");
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(),
                                                                           OSSL_PARAM_BLD_free);
    // A null modulus or exponent from pop_number is caught here.
    if (!builder || !modulus || !exponent ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) != 1) {
        throw_openssl_failure("cannot build the parameters of the stored signing key");
    }
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
        OSSL_PARAM_BLD_to_param(builder.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    // Only the public half is built, which is enough to recover signatures.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        throw_openssl_failure("cannot make a key of the stored signing key");
    }
    return rsa_key(evp_pkey_ptr(key));
}

std::string rsa_key::stored_form() const {
    std::string out;
    // key_number's temporary frees its BIGNUM at the end of this statement, after push_number has
    // copied the bytes out.
    push_number(out, key_number(key_.get(), OSSL_PKEY_PARAM_RSA_N).get(), signing_modulus_bytes,
                "modulus");
    push_number(out, key_number(key_.get(), OSSL_PKEY_PARAM_RSA_E).get(), signing_exponent_bytes,
                "exponent");
    return out;
}

std::string rsa_key::public_pem() const {
    bio_ptr bio(BIO_new(BIO_s_mem()));
    // A memory BIO collects the PEM text, which bio_text then reads out.
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_.get()) != 1) {
        throw_openssl_failure("cannot write the public key");
    }
    return bio_text(bio.get());
}

std::string rsa_key::private_pem() const {
    bio_ptr bio(BIO_new(BIO_s_mem()));
    // The null cipher writes the key unencrypted, the only form that from_pem reads back when
    // private_half is set.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr,
                                         nullptr) != 1) {
        throw_openssl_failure("cannot write the private key");
    }
    return bio_text(bio.get());
}

}  // namespace qor
