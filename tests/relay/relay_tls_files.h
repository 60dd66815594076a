#pragma once
// The TLS files of the relay tests, made at run time from the SSL tests'
// files: the server certificate, its key without encryption (the relay reads
// no encrypted keys) and the CA a client trusts.

#include <string>

namespace relay_test {

struct tls_files {
    std::string certificate;  // for localhost and 127.0.0.1
    std::string other_host_certificate;  // the same key, for relay.example.net only
    std::string key;          // unencrypted
    std::string ca;
    std::string foreign_key;  // belongs to no certificate
    std::string encrypted_key;
    std::string not_pem;
};

const tls_files& relay_tls_files();

// The [relay] lines of a TLS port on a free port with `files`.
std::string tls_settings(const tls_files& files);

}  // namespace relay_test
