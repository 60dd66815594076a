#pragma once
// An RSA key of the package signature: the public half a program trusts, or
// the private half that signs. The public half's stored form is 2 bytes of
// big-endian length (512), the 4096-bit modulus big-endian, 2 bytes of
// length (3) and the 3-byte public exponent.

#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace qor {

constexpr std::size_t signing_modulus_bytes = 512;
constexpr std::size_t signing_exponent_bytes = 3;

struct evp_pkey_free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using evp_pkey_ptr = std::unique_ptr<EVP_PKEY, evp_pkey_free>;

class rsa_key {
public:
    // A new 4096-bit pair with the exponent 65537.
    static rsa_key generate();
    // A key from the PEM text of a public key ("PUBLIC KEY") or, with
    // `private_half`, of an unencrypted private key. Throws package_error
    // for a text that holds no such RSA key.
    static rsa_key from_pem(std::string_view pem, bool private_half);
    // A public key from its stored form; throws package_error when the form
    // or the sizes are not the ones above.
    static rsa_key from_stored_form(std::string_view stored);

    // The public half in the stored form; throws package_error for a key of
    // another size.
    std::string stored_form() const;
    // PEM texts of the halves.
    std::string public_pem() const;
    std::string private_pem() const;

    EVP_PKEY* get() const { return key_.get(); }

private:
    explicit rsa_key(evp_pkey_ptr key) : key_(std::move(key)) {}

    evp_pkey_ptr key_;
};

}  // namespace qor
