#pragma once
// ssl_ctx: an OpenSSL context for the client or the server role, with an
// optional certificate and private key, trusted CA file and Diffie-Hellman
// parameters. Held through mirn::object; every ssl made from it holds it too.
//
// OpenSSL 3 initialises itself and is thread-safe without the locking
// callbacks that older versions needed, so the library's start-up installs
// none. Its defaults stand: the cipher list, no SSLv3, the security level's
// minimum key sizes.
//
// Set-up is not synchronised: configure a context before making connections
// from it.

#include <string>

#include "core/object.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace mirn {

class ssl_ctx {
public:
    // A client context verifies the server's certificate against the trusted
    // CA file and the system's default verification paths and fails the
    // handshake without one. A server context asks for no client certificate.
    // Failures throw code 22004 (no context) or 22008 (default verification
    // paths), each with the library's error inside.
    explicit ssl_ctx(bool server);
    virtual ~ssl_ctx();

    ssl_ctx(const ssl_ctx&) = delete;
    ssl_ctx& operator=(const ssl_ctx&) = delete;

    bool server() const { return server_; }

    // Loads the PEM certificate and the PEM private key (decrypted with
    // `password` when it is encrypted) and checks that they belong together.
    // Throws 22005 for the certificate file, 22006 for the key file (missing,
    // unreadable or a wrong password), 22007 when the key is not the
    // certificate's.
    void set_cert(const std::string& certificate_file, const std::string& key_file,
                  const std::string& password);
    // Trusts the CA certificates of a PEM file; failure throws 22018.
    void set_trusted_ca(const std::string& file);
    // Loads PEM Diffie-Hellman parameters for DHE key exchange; failure
    // throws 22018 naming the failed call.
    void set_dh(const std::string& file);

    SSL_CTX* native() const { return context_; }

private:
    bool server_;
    SSL_CTX* context_;
};

}  // namespace mirn
