/*
 * Builds the TLS server context from the certificate chain and key files, checking each step and
 * turning any failure into a std::runtime_error that names the relay.ini setting, the file and the
 * reason. Both files are first opened as plain files, so that a missing or unreadable path gets
 * its own message before OpenSSL tries to load it.
 */
#include "relay/tls_context.h"

#include <asio/ssl.hpp>
#include <openssl/ssl.h>

#include <fstream>
#include <stdexcept>

namespace relay {
namespace {

// The message has the form: relay.ini: [relay] tls_key = "file": reason.
[[noreturn]] void fail(const char* key, const std::string& file, const std::string& why) {
    throw std::runtime_error(std::string("relay.ini: [relay] ") + key + " = \"" + file +
                             "\": " + why);
}

void check_readable(const char* key, const std::string& file) {
    if (!std::ifstream(file)) fail(key, file, "the file cannot be opened");
}

}  // namespace

std::unique_ptr<asio::ssl::context> make_tls_context(const std::string& certificate_file,
                                                     const std::string& key_file) {
    check_readable("tls_cert", certificate_file);
    check_readable("tls_key", key_file);
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    // These options leave TLS 1.2 and newer: SSLv2, SSLv3, TLS 1.0 and TLS 1.1 each have their own
    // flag here.
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1);
    // An encrypted key fails instead of asking for a password on the terminal.
    context->set_password_callback(
        [](std::size_t, asio::ssl::context::password_purpose) { return std::string(); });
    asio::error_code error;
    context->use_certificate_chain_file(certificate_file, error);
    if (error) fail("tls_cert", certificate_file, "no PEM certificate: " + error.message());
    context->use_private_key_file(key_file, asio::ssl::context::pem, error);
    if (error) {
        fail("tls_key", key_file, "no unencrypted PEM private key: " + error.message());
    }
    // Both loads can succeed while the key belongs to another certificate; this call compares the
    // loaded key with the certificate's public key.
    if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
        fail("tls_key", key_file, "the key does not belong to the certificate " + certificate_file);
    }
    return context;
}

}  // namespace relay
