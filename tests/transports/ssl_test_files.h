#pragma once
// PEM files made for the SSL tests at run time (no private key is ever kept
// in the tree): a CA and a server certificate it signed with an encrypted
// key, one it signed for the same key but another host, a second CA that signed nothing the server has, a key that belongs to
// no certificate, Diffie-Hellman parameters and a file that is no PEM.

#include <string>

namespace ssl_test {

struct ssl_files {
    std::string folder;
    std::string ca;            // signed the server certificate
    std::string other_ca;      // an unrelated CA
    std::string server_cert;   // CN=localhost, IP 127.0.0.1
    std::string other_host_cert;  // CN=relay.example.net only, for the server's key
    std::string server_key;    // encrypted with `password`
    std::string foreign_key;   // unencrypted, not the server certificate's
    std::string dh;            // ffdhe2048 parameters
    std::string not_pem;       // plain text
    std::string password;
};

// Made on first use in a fresh temporary folder, removed when the process ends.
const ssl_files& files();

}  // namespace ssl_test
