#pragma once
// The TLS server context of the relay's TLS port: TLS 1.2 or newer, the
// certificate chain and the private key from PEM files, no client
// certificates.

#include <memory>
#include <string>

namespace asio::ssl {
class context;
}

namespace relay {

// A file that is missing, unreadable or no PEM of the right kind, a key that
// is encrypted or does not belong to the certificate: throws
// std::runtime_error naming the setting, the file and the reason.
std::unique_ptr<asio::ssl::context> make_tls_context(const std::string& certificate_file,
                                                     const std::string& key_file);

}  // namespace relay
