#pragma once
// The custom I/O object on which rptSSL runs its SSL connection: a BIO of the
// process-wide method "rptSSL" whose reads and writes go to an
// ssl_bio_endpoint instead of a descriptor.

typedef struct bio_st BIO;

namespace mirn {

// Where the cipher bytes of one BIO come from and go to.
class ssl_bio_endpoint {
public:
    // Results other than a byte count.
    static constexpr long retry = -1;   // nothing possible now; offer it again later
    static constexpr long failed = -2;  // the path is broken

    // Takes `size` cipher bytes: `size`, retry or failed.
    virtual long write_cipher(const char* data, long size) = 0;
    // Hands out at most `size` cipher bytes: their count, retry or failed.
    virtual long read_cipher(char* data, long size) = 0;

protected:
    ~ssl_bio_endpoint() = default;
};

// A new BIO of the "rptSSL" method on `endpoint`, which must outlive it. The
// method is made on first use; when it cannot be, this throws code 20005
// naming "mirn::rptSSL::rptSSL".
BIO* new_ssl_bio(ssl_bio_endpoint& endpoint);

}  // namespace mirn
