/*
 * Builds the relay tests' TLS file set once per test process: paths taken from the SSL tests'
 * files, plus an unencrypted copy of their server key that decrypt_key writes with OpenSSL.
 * relay_tls_files hands out the cached set, and tls_settings turns it into the relay's TLS setting
 * lines. The first call throws if the key cannot be read, decrypted or written.
 */
#include "tests/relay/relay_tls_files.h"

#include <openssl/pem.h>

#include <cstdio>
#include <stdexcept>

#include "tests/transports/ssl_test_files.h"

namespace relay_test {
namespace {

// Writes the key of `encrypted` (with `password`) to `plain` without encryption.
void decrypt_key(const std::string& encrypted, const std::string& password,
                 const std::string& plain) {
    FILE* in = std::fopen(encrypted.c_str(), "r");
    if (!in) throw std::runtime_error("cannot open " + encrypted);
    EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, const_cast<char*>(password.c_str()));
    // The file is closed before the key is checked, so it is released on both the success path and
    // the failure path.
    std::fclose(in);
    if (!key) throw std::runtime_error("cannot decrypt " + encrypted);
    FILE* out = std::fopen(plain.c_str(), "w");
    const bool written =
        out && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (out) std::fclose(out);
    // The key is freed before the throw below, so a failed write does not leak it.
    EVP_PKEY_free(key);
    if (!written) throw std::runtime_error("cannot write " + plain);
}

tls_files make_files() {
    const auto& ssl = ssl_test::files();
    tls_files files;
    files.certificate = ssl.server_cert;
    files.other_host_certificate = ssl.other_host_cert;
    files.key = ssl.folder + "/relay_server.key";
    files.ca = ssl.ca;
    files.foreign_key = ssl.foreign_key;
    files.encrypted_key = ssl.server_key;
    files.not_pem = ssl.not_pem;
    decrypt_key(ssl.server_key, ssl.password, files.key);
    return files;
}

}  // namespace

const tls_files& relay_tls_files() {
    // A function-local static, so the key is decrypted on the first call only; if make_files
    // throws, the next call tries again.
    static const tls_files files = make_files();
    return files;
}

std::string tls_settings(const tls_files& files) {
    return "tls_port = 0\ntls_cert = " + files.certificate + "\ntls_key = " + files.key + "\n";
}

}  // namespace relay_test
