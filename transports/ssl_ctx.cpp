/*
 * Wraps one OpenSSL SSL_CTX for the client or the server role. The constructor makes the context
 * through new_context, sets the role's verification mode and loads the default CA paths. The set_
 * methods then add a certificate with its key, a trusted CA file or Diffie-Hellman parameters.
 * Each failing library call becomes a mirn::exception from ExceptionFromSSL, either thrown as it
 * is or carried as the cause inside a set-up code through throw_with_cause. File BIOs and keys
 * read here are held by unique_ptr deleters, so they are freed on every exit, throws included.
 */
#include "transports/ssl_ctx.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "transports/ssl_error.h"

namespace mirn {
namespace {

// Deleter for bio_ptr, so a file BIO opened for reading is freed whether the reading function
// returns or throws.
struct bio_free {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct pkey_free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using bio_ptr = std::unique_ptr<BIO, bio_free>;
using pkey_ptr = std::unique_ptr<EVP_PKEY, pkey_free>;

// Hands the password of the key being read to OpenSSL.
int give_password(char* buffer, int size, int /*rwflag*/, void* user_data) {
    const auto* password = static_cast<const std::string*>(user_data);
    // The password is cut to the room OpenSSL offers: a 10-byte password with size 8 hands over
    // its first 8 bytes, and an empty password returns 0.
    const int length = static_cast<int>(std::min<std::size_t>(password->size(), size));
    std::memcpy(buffer, password->data(), static_cast<std::size_t>(length));
    return length;
}

// `code` ("failed to use ...") with the library's error for `call` inside.
[[noreturn]] void throw_with_cause(const char* where, int code, const char* call,
                                   std::initializer_list<printf_arg> args = {}) {
    // The queue's reason is read first and becomes the cause inside the outer exception; args,
    // such as the file name, go to the outer code's text.
    const exception cause = ExceptionFromSSL(where, call);
    throw exception(where, code, &cause, args);
}

SSL_CTX* new_context(bool server) {
    constexpr const char* where = "mirn::ssl_ctx::ssl_ctx";
    const SSL_METHOD* method = server ? TLS_server_method() : TLS_client_method();
    if (!method) {
        throw_with_cause(where, 22004, server ? "TLS_server_method" : "TLS_client_method");
    }
    SSL_CTX* context = SSL_CTX_new(method);
    if (!context) throw_with_cause(where, 22004, "SSL_CTX_new");
    return context;
}

pkey_ptr read_private_key(const std::string& key_file, const std::string& password) {
    constexpr const char* where = "mirn::ssl_ctx::set_cert";
    // A missing or unreadable key file throws 22006 naming the file.
    const bio_ptr file(BIO_new_file(key_file.c_str(), "r"));
    if (!file) throw_with_cause(where, 22006, "BIO_new_file", {key_file});
    // The password reaches OpenSSL only as callback user data; the const_cast fits it to the void*
    // slot, and give_password only reads it.
    pkey_ptr key(PEM_read_bio_PrivateKey(file.get(), nullptr, &give_password,
                                         const_cast<std::string*>(&password)));
    if (!key) throw_with_cause(where, 22006, "PEM_read_bio_PrivateKey", {key_file});
    return key;
}

}  // namespace

// context_ is made in the initialiser list, so if new_context throws there is nothing to free; a
// later failure in this body must free context_ itself, because the destructor does not run for a
// constructor that throws.
ssl_ctx::ssl_ctx(bool server) : server_(server), context_(new_context(server)) {
    // The client proves the server; the server asks for no client
    // certificate, since the client role never loads one.
    SSL_CTX_set_verify(context_, server ? SSL_VERIFY_NONE
                                        : SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT |
                                              SSL_VERIFY_CLIENT_ONCE,
                       nullptr);
    if (SSL_CTX_set_default_verify_paths(context_) != 1) {
        // The cause is built while the error queue still holds this failure, before the context is
        // freed.
        const exception cause =
            ExceptionFromSSL("mirn::ssl_ctx::ssl_ctx", "SSL_CTX_set_default_verify_paths");
        SSL_CTX_free(context_);
        throw exception("mirn::ssl_ctx::ssl_ctx", 22008, &cause);
    }
}

// The only release of context_ besides the constructor's failure path; copying is deleted, so no
// two ssl_ctx free the same context.
ssl_ctx::~ssl_ctx() { SSL_CTX_free(context_); }

// Order matters: the certificate comes first because the match below reads it through
// SSL_CTX_get0_certificate, and the key is installed only after it matches. A failure after the
// certificate is loaded leaves that certificate in the context.
void ssl_ctx::set_cert(const std::string& certificate_file, const std::string& key_file,
                       const std::string& password) {
    constexpr const char* where = "mirn::ssl_ctx::set_cert";
    if (SSL_CTX_use_certificate_file(context_, certificate_file.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw_with_cause(where, 22005, "SSL_CTX_use_certificate_file", {certificate_file});
    }
    // The password goes to this one read, never into the shared context.
    const pkey_ptr key = read_private_key(key_file, password);
    // Checked before the key is installed: OpenSSL would otherwise refuse a
    // foreign key of the certificate's type as an unusable key file.
    if (X509_check_private_key(SSL_CTX_get0_certificate(context_), key.get()) != 1) {
        throw_with_cause(where, 22007, "X509_check_private_key");
    }
    // 22006 names the key file again, since this step fails on the key rather than on the pair.
    if (SSL_CTX_use_PrivateKey(context_, key.get()) != 1) {
        throw_with_cause(where, 22006, "SSL_CTX_use_PrivateKey", {key_file});
    }
    if (SSL_CTX_check_private_key(context_) != 1) {
        throw_with_cause(where, 22007, "SSL_CTX_check_private_key");
    }
}

// Adds the file's certificates to the verification store next to the default paths; no directory
// is given.
void ssl_ctx::set_trusted_ca(const std::string& file) {
    if (SSL_CTX_load_verify_locations(context_, file.c_str(), nullptr) != 1) {
        throw ExceptionFromSSL("mirn::ssl_ctx::set_trusted_ca", "SSL_CTX_load_verify_locations");
    }
}

void ssl_ctx::set_dh(const std::string& file) {
    constexpr const char* where = "mirn::ssl_ctx::set_dh";
    const bio_ptr input(BIO_new_file(file.c_str(), "r"));
    if (!input) throw ExceptionFromSSL(where, "BIO_new_file");
    // PEM_read_bio_Parameters accepts any parameter type, so the DH check below is what rejects
    // other kinds with their own code.
    pkey_ptr parameters(PEM_read_bio_Parameters(input.get(), nullptr));
    if (!parameters) throw ExceptionFromSSL(where, "PEM_read_bio_Parameters");
    if (!EVP_PKEY_is_a(parameters.get(), "DH")) {
        throw exception(where, 22018, nullptr,
                        {"PEM_read_bio_Parameters", "the file holds no Diffie-Hellman parameters"});
    }
    // On success the context owns the parameters.
    if (SSL_CTX_set0_tmp_dh_pkey(context_, parameters.get()) != 1) {
        throw ExceptionFromSSL(where, "SSL_CTX_set0_tmp_dh_pkey");
    }
    // Released only after success: on a failed set0 call `parameters` still frees them at the
    // throw, and on success release keeps them from being freed twice.
    parameters.release();
}

}  // namespace mirn
