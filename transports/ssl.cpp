/*
 * Wraps one OpenSSL connection so that each operation is a single non-blocking step. A connection
 * is made from the context, bound to a socket or a BIO, optionally given the peer name to check,
 * and then driven by repeated connect or accept calls, then by read, write and shutdown. Each step
 * clears the OpenSSL error queue first and sorts SSL_get_error's answer into either "retry later"
 * (false or -1) or a thrown exception.
 */
#include "transports/ssl.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <arpa/inet.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>

#include "core/format.h"
#include "core/log.h"
#include "transports/ssl_bio.h"
#include "transports/ssl_error.h"

namespace mirn {
namespace {

// The WANT_ codes say the step must be repeated once I/O can go on; they are not failures.
bool would_block(int ssl_error) {
    return ssl_error == SSL_ERROR_WANT_READ || ssl_error == SSL_ERROR_WANT_WRITE ||
           ssl_error == SSL_ERROR_WANT_CONNECT || ssl_error == SSL_ERROR_WANT_ACCEPT;
}

SSL* new_connection(SSL_CTX* context) {
    SSL* connection = SSL_new(context);
    if (!connection) {
        const exception cause = ExceptionFromSSL("mirn::ssl::ssl", "SSL_new");
        // The OpenSSL error queue is kept as the cause inside code 22009.
        throw exception("mirn::ssl::ssl", 22009, &cause);
    }
    // Writes that must be retried are offered again from the caller's
    // buffer, which may have moved (a growing pending output).
    SSL_set_mode(connection, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return connection;
}

// Whether `name` is an IPv4 or IPv6 address rather than a host name.
bool is_ip_address(const std::string& name) {
    // Sixteen bytes hold an IPv6 address, the larger of the two forms.
    unsigned char address[16];
    return ::inet_pton(AF_INET, name.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, name.c_str(), address) == 1;
}

bool is_name_mismatch(long verify_result) {
    return verify_result == X509_V_ERR_HOSTNAME_MISMATCH ||
           verify_result == X509_V_ERR_IP_ADDRESS_MISMATCH;
}

}  // namespace

ssl::ssl(object<ssl_ctx> context)
    : context_(std::move(context)), ssl_(new_connection(context_->native())) {}

ssl::~ssl() { SSL_free(ssl_); }

void ssl::bind_socket(int handle) {
    auto io = std::make_unique<socket_cipher_io>(handle);
    // The I/O object is kept in socket_io_, and the destructor body frees ssl_ and its BIO before
    // that member is destroyed.
    bind_bio(new_ssl_bio(*io));
    socket_io_ = std::move(io);
}

void ssl::bind_bio(BIO* bio) {
    // One BIO serves both directions; given twice, SSL_set_bio takes over
    // a single reference.
    SSL_set_bio(ssl_, bio, bio);
}

void ssl::expect_peer_name(const std::string& name) {
    constexpr const char* where = "mirn::ssl::expect_peer_name";
    peer_name_ = name;
    // An IP address is checked against the certificate's address entries and is sent without
    // server name indication, which carries host names only.
    if (is_ip_address(name)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.c_str()) != 1) {
            throw ExceptionFromSSL(where, "X509_VERIFY_PARAM_set1_ip_asc");
        }
        return;
    }
    if (SSL_set1_host(ssl_, name.c_str()) != 1) throw ExceptionFromSSL(where, "SSL_set1_host");
    // A wildcard may stand for one whole label only ("*.example.net").
    SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set_tlsext_host_name(ssl_, name.c_str()) != 1) {
        throw ExceptionFromSSL(where, "SSL_set_tlsext_host_name");
    }
}

void ssl::read_ahead() { SSL_set_read_ahead(ssl_, 1); }

bool ssl::read(std::string& data) {
    // The string is grown to a full record and then cut to what came. A read of 100 bytes leaves
    // size 100, while a closed peer or nothing yet leaves it empty.
    data.resize(read_chunk);
    const long n = read_some(data.data(), data.size());
    data.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return n >= 0;
}

long ssl::read_some(char* buffer, std::size_t size) {
    // Stale errors left in the queue would make SSL_get_error misreport this call.
    ERR_clear_error();
    std::size_t count = 0;
    const int result = SSL_read_ex(ssl_, buffer, std::min<std::size_t>(size, INT_MAX), &count);
    if (result == 1) return static_cast<long>(count);
    const int error = SSL_get_error(ssl_, result);
    // A clean close alert gives 0, kept apart from -1, which means nothing has come yet.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (would_block(error)) return -1;
    throw ExceptionFromSSL2("mirn::ssl::read", "SSL_read", error);
}

bool ssl::write(std::string_view data) {
    // An empty write succeeds without calling OpenSSL.
    if (data.empty()) return true;
    ERR_clear_error();
    std::size_t written = 0;
    const int result = SSL_write_ex(ssl_, data.data(), data.size(), &written);
    if (result == 1) return true;
    const int error = SSL_get_error(ssl_, result);
    if (would_block(error)) return false;
    throw ExceptionFromSSL2("mirn::ssl::write", "SSL_write", error);
}

bool ssl::handshake_step(bool as_client) {
    const char* where = as_client ? "mirn::ssl::connect" : "mirn::ssl::accept";
    const char* call = as_client ? "SSL_connect" : "SSL_accept";
    ERR_clear_error();
    const int result = as_client ? SSL_connect(ssl_) : SSL_accept(ssl_);
    if (result == 1) return true;
    const int error = SSL_get_error(ssl_, result);
    if (would_block(error)) return false;
    // Only a client whose verification failed is reported as a certificate rejection; any other
    // failure throws the handshake error itself.
    const long verify_result = SSL_get_verify_result(ssl_);
    exception cause = ExceptionFromSSL2(where, call, error);
    if (as_client && verify_result != X509_V_OK) {
        throw certificate_rejected(where, verify_result, cause);
    }
    throw cause;
}

exception ssl::certificate_rejected(const char* where, long verify_result,
                                    const exception& cause) const {
    std::string reason = X509_verify_cert_error_string(verify_result);
    // For a host or address mismatch, the reason also names the expected peer name after ": the
    // certificate is not issued for ".
    if (is_name_mismatch(verify_result)) {
        reason += ": the certificate is not issued for " + peer_name_;
    }
    log({"ExceptionFromSSL"}, (format("server certificate rejected: %1%") % reason).str());
    const exception rejection(where, 22018, &cause, {"SSL_get_verify_result", reason});
    // The result nests three levels: 22011 outside, 22018 with the reason inside it, and the
    // handshake error innermost.
    return exception(where, 22011, &rejection);
}

bool ssl::connect() { return handshake_step(true); }

bool ssl::accept() { return handshake_step(false); }

void ssl::shutdown() {
    ERR_clear_error();
    int result = SSL_shutdown(ssl_);
    // 0: our close alert is out, the peer's has not come yet; a second call
    // takes it if it is there.
    if (result == 0) {
        ERR_clear_error();
        result = SSL_shutdown(ssl_);
    }
    // A non-negative result, including 0 after the second call, means our close alert went out.
    if (result >= 0) return;
    const int error = SSL_get_error(ssl_, result);
    // The peer's close alert had come already: the session is closed.
    if (would_block(error) || error == SSL_ERROR_ZERO_RETURN) return;
    throw ExceptionFromSSL2("mirn::ssl::shutdown", "SSL_shutdown", error);
}

bool ssl::established() const { return SSL_is_init_finished(ssl_) == 1; }

std::string ssl::description() const {
    return std::string(SSL_get_version(ssl_)) + " " + SSL_get_cipher_name(ssl_);
}

}  // namespace mirn
