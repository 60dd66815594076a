#include "transports/ssl_bio.h"

#include <openssl/bio.h>

#include <cstring>

#include "core/exception.h"

namespace mirn {
namespace {

ssl_bio_endpoint& endpoint_of(BIO* bio) { return *static_cast<ssl_bio_endpoint*>(BIO_get_data(bio)); }

// Turns an endpoint result into a BIO result with the retry flags OpenSSL
// reads to tell "would block" from failure.
int finish(BIO* bio, long result, int retry_flag) {
    BIO_clear_retry_flags(bio);
    if (result == ssl_bio_endpoint::retry) {
        BIO_set_flags(bio, retry_flag | BIO_FLAGS_SHOULD_RETRY);
        return -1;
    }
    return result < 0 ? -1 : static_cast<int>(result);
}

int bio_write(BIO* bio, const char* data, int size) {
    return finish(bio, endpoint_of(bio).write_cipher(data, size), BIO_FLAGS_WRITE);
}

int bio_read(BIO* bio, char* data, int size) {
    return finish(bio, endpoint_of(bio).read_cipher(data, size), BIO_FLAGS_READ);
}

int bio_puts(BIO* bio, const char* text) {
    return bio_write(bio, text, static_cast<int>(std::strlen(text)));
}

long bio_ctrl(BIO* /*bio*/, int command, long /*number*/, void* /*pointer*/) {
    // Writes go straight to the endpoint, so there is never anything to flush.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int bio_create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* make_method() {
    BIO_METHOD* method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "rptSSL");
    if (!method) return nullptr;
    if (BIO_meth_set_write(method, &bio_write) != 1 || BIO_meth_set_read(method, &bio_read) != 1 ||
        BIO_meth_set_puts(method, &bio_puts) != 1 || BIO_meth_set_ctrl(method, &bio_ctrl) != 1 ||
        BIO_meth_set_create(method, &bio_create) != 1) {
        BIO_meth_free(method);
        return nullptr;
    }
    return method;
}

// Made once, kept for the life of the process.
BIO_METHOD* rpt_ssl_method() {
    static BIO_METHOD* const method = make_method();
    return method;
}

}  // namespace

BIO* new_ssl_bio(ssl_bio_endpoint& endpoint) {
    BIO_METHOD* method = rpt_ssl_method();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio) MIRN_THROW_LOCATION("mirn::rptSSL::rptSSL");
    BIO_set_data(bio, &endpoint);
    return bio;
}

}  // namespace mirn
