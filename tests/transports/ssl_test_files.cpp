/*
 * Builds the PEM files for the SSL tests, once, in a fresh temporary folder. `files()` holds a
 * static `owned_files`, whose constructor creates every key and certificate and writes them. Its
 * destructor removes the folder when static objects are destroyed at exit. Keys come from
 * `new_key`, get wrapped into certificates by `new_certificate` with `add_extension`, and are
 * saved by the `write_*` helpers. Each OpenSSL step is checked by `check`, which throws
 * `std::runtime_error` naming the failed call, so a broken setup stops the run at once.
 */
#include "tests/transports/ssl_test_files.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace ssl_test {
namespace {

// One functor with an overload per OpenSSL type, so each `unique_ptr` alias frees its object with
// the matching OpenSSL call.
struct openssl_free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, openssl_free>;
using cert_ptr = std::unique_ptr<X509, openssl_free>;
using bio_ptr = std::unique_ptr<BIO, openssl_free>;
using key_ctx_ptr = std::unique_ptr<EVP_PKEY_CTX, openssl_free>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("making the test files failed at ") + what);
}

key_ptr new_key() {
    // A P-256 elliptic-curve key.
    key_ptr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EVP_EC_gen");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    // No config database is needed: `issuer` supplies the issuer data and `cert` the subject used
    // by extensions such as the key identifier hash.
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "X509V3_EXT_conf_nid");
    check(X509_add_ext(cert, extension, -1) == 1, "X509_add_ext");
    // `X509_add_ext` stores its own copy, so the local extension is freed here.
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `common_name`, signed by `issuer_key`
// (self-signed when `issuer` is null, a CA then). A server certificate is
// issued for the names and addresses of `alt_names`.
cert_ptr new_certificate(const char* common_name, EVP_PKEY* key, X509* issuer,
                         EVP_PKEY* issuer_key, long serial,
                         const char* alt_names = "DNS:localhost,IP:127.0.0.1") {
    cert_ptr cert(X509_new());
    check(cert != nullptr, "X509_new");
    // Version values start at 0, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until a day ahead, so a certificate made now is already in force even
    // with a small clock difference.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("QOR Glint tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // Without an issuer the certificate names itself as issuer. The caller then passes its own key
    // as `issuer_key`, making it self-signed.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // A signed certificate becomes a non-CA server certificate carrying `alt_names`. A self-signed
    // one becomes a CA allowed to sign certificates and revocation lists.
    if (issuer) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_subject_alt_name, alt_names);
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // `X509_sign` returns the signature's size, which is above 0 on success.
    check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

bio_ptr open_output(const std::string& file) {
    // The returned BIO is a temporary in the callers, so the file is freed and closed at the end
    // of the writing statement.
    bio_ptr out(BIO_new_file(file.c_str(), "w"));
    check(out != nullptr, "BIO_new_file");
    return out;
}

void write_certificate(const std::string& file, X509* cert) {
    check(PEM_write_bio_X509(open_output(file).get(), cert) == 1, "PEM_write_bio_X509");
}

void write_key(const std::string& file, EVP_PKEY* key, const std::string& password) {
    // An empty password writes the key unencrypted. Otherwise AES-256-CBC is used with the
    // password as its passphrase.
    const bool encrypted = !password.empty();
    check(PEM_write_bio_PrivateKey(open_output(file).get(), key,
                                   encrypted ? EVP_aes_256_cbc() : nullptr,
                                   reinterpret_cast<const unsigned char*>(password.data()),
                                   static_cast<int>(password.size()), nullptr, nullptr) == 1,
          "PEM_write_bio_PrivateKey");
}

void write_dh_parameters(const std::string& file) {
    key_ctx_ptr context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    check(context != nullptr, "EVP_PKEY_CTX_new_from_name");
    check(EVP_PKEY_paramgen_init(context.get()) == 1, "EVP_PKEY_paramgen_init");
    // Takes the fixed ffdhe2048 group rather than generating new primes.
    check(EVP_PKEY_CTX_set_group_name(context.get(), "ffdhe2048") == 1, "set_group_name");
    EVP_PKEY* parameters = nullptr;
    check(EVP_PKEY_paramgen(context.get(), &parameters) == 1, "EVP_PKEY_paramgen");
    // Takes ownership so the parameters are freed even if the write fails.
    const key_ptr owned(parameters);
    check(PEM_write_bio_Parameters(open_output(file).get(), parameters) == 1,
          "PEM_write_bio_Parameters");
}

class owned_files {
public:
    owned_files() {
        // `mkdtemp` replaces the XXXXXX in `pattern` in place, so `pattern` then holds the created
        // folder's name.
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-ssl-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        f_.folder = pattern;
        const auto path = [this](const char* name) { return f_.folder + "/" + name; };
        f_.ca = path("ca.pem");
        f_.other_ca = path("other_ca.pem");
        f_.server_cert = path("server.pem");
        f_.other_host_cert = path("other_host.pem");
        f_.server_key = path("server.key");
        f_.foreign_key = path("foreign.key");
        f_.dh = path("dh.pem");
        f_.not_pem = path("not_pem.txt");
        f_.password = "fox-and-hen";

        // Each certificate gets its own serial, 1 to 4. The server certificate is signed by the
        // first CA, while the second CA signs nothing.
        const key_ptr ca_key = new_key();
        const cert_ptr ca = new_certificate("Test CA", ca_key.get(), nullptr, ca_key.get(), 1);
        const key_ptr other_ca_key = new_key();
        const cert_ptr other_ca =
            new_certificate("Other CA", other_ca_key.get(), nullptr, other_ca_key.get(), 2);
        const key_ptr server_key = new_key();
        const cert_ptr server =
            new_certificate("localhost", server_key.get(), ca.get(), ca_key.get(), 3);

        write_certificate(f_.ca, ca.get());
        write_certificate(f_.other_ca, other_ca.get());
        // Uses the server's key, so this certificate differs from the server's only in the names
        // it is issued for.
        const cert_ptr other_host = new_certificate("relay.example.net", server_key.get(), ca.get(),
                                                    ca_key.get(), 4, "DNS:relay.example.net");

        write_certificate(f_.server_cert, server.get());
        write_certificate(f_.other_host_cert, other_host.get());
        write_key(f_.server_key, server_key.get(), f_.password);
        // A fresh key that belongs to no certificate. The temporary key is freed after the write.
        write_key(f_.foreign_key, new_key().get(), "");
        write_dh_parameters(f_.dh);
        std::ofstream(f_.not_pem) << "these are no PEM parameters\n";
    }
    ~owned_files() {
        // The error_code overload keeps the removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(f_.folder, ignored);
    }
    owned_files(const owned_files&) = delete;
    owned_files& operator=(const owned_files&) = delete;

    const ssl_files& get() const { return f_; }

private:
    ssl_files f_;
};

}  // namespace

const ssl_files& files() {
    // A function-local static, made on the first call and destroyed at process exit, which removes
    // the folder.
    static const owned_files made;
    return made.get();
}

}  // namespace ssl_test
