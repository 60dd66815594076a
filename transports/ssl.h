#pragma once
// ssl: one SSL connection made from an ssl_ctx, driven either on a socket
// descriptor or on a custom I/O object (BIO). Every operation is one
// non-blocking step: it reports whether it must be taken again later.
//
// Not synchronised: one user at a time (rptSSL and sockets call it under the
// library lock).

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/exception.h"
#include "core/object.h"
#include "transports/socket_cipher_io.h"
#include "transports/ssl_ctx.h"

typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace mirn {

class ssl {
public:
    // The most plain bytes one read delivers (one full TLS record).
    static constexpr std::size_t read_chunk = 16384;

    // Throws code 22009 when OpenSSL cannot make the connection object.
    explicit ssl(object<ssl_ctx> context);
    virtual ~ssl();

    ssl(const ssl&) = delete;
    ssl& operator=(const ssl&) = delete;

    // Runs the connection on the socket descriptor `handle`, which it does
    // not close. Bound once: the descriptor of a socket never changes here.
    void bind_socket(int handle);
    // Runs the connection on `bio` for both directions and takes it over.
    void bind_bio(BIO* bio);
    // Lets OpenSSL take more than one record from the BIO per read. Only for
    // a BIO whose bytes are in memory: on a socket, records read ahead would
    // wait in SSL's buffer while the poller sees nothing to read.
    void read_ahead();

    // Reads at most read_chunk bytes: true with the bytes, true with `data`
    // empty when the peer closed the session, false (and `data` empty) when
    // nothing is available yet. Errors throw code 22025.
    bool read(std::string& data);
    // The same into `buffer`: the byte count, 0 when the peer closed, -1
    // when nothing is available yet.
    long read_some(char* buffer, std::size_t size);
    // Writes all of `data`: true when it was taken, false when it must be
    // offered again later (the caller keeps the bytes; they may move).
    // Errors throw code 22025.
    bool write(std::string_view data);

    // As the client: the server's certificate must also be issued for
    // `name`, the host name or IP address (v4 or v6) that was connected to.
    // A host name also goes out as the server name indication. Without it
    // only the certificate chain is verified.
    void expect_peer_name(const std::string& name);

    // One handshake step as the client: true when established, false when
    // it must be taken again. A server certificate that fails verification
    // (its chain, or the name expected) throws code 22011 with the reason
    // inside; other failures throw 22025.
    bool connect();
    // One handshake step as the server; failures throw 22025.
    bool accept();
    // Sends the close alert (and takes the peer's if it is there). A step
    // that would block is not an error; others throw 22025.
    void shutdown();

    // True once the handshake has completed.
    bool established() const;
    // The negotiated protocol and cipher ("TLSv1.3 TLS_AES_256_GCM_SHA384").
    std::string description() const;

private:
    // One step of SSL_connect (as the client) or SSL_accept.
    bool handshake_step(bool as_client);

    // The rejection of the server's certificate for verification result
    // `verify_result`, with `cause` (the handshake's error) inside.
    exception certificate_rejected(const char* where, long verify_result,
                                   const exception& cause) const;

    object<ssl_ctx> context_;
    std::string peer_name_;  // expected in the server's certificate; empty: none
    std::unique_ptr<socket_cipher_io> socket_io_;  // declared first: outlives ssl_'s BIO
    SSL* ssl_;
};

}  // namespace mirn
