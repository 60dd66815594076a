/*
 * Moves cipher bytes with send and recv on a socket descriptor, retrying any call that a signal
 * interrupted.
 */
#include "transports/socket_cipher_io.h"

#include <sys/socket.h>

#include <cerrno>

namespace mirn {
namespace {

long io_result(long n) {
    if (n >= 0) return n;
    // A non-blocking socket with nothing to give or take maps to retry, and any other errno maps
    // to failed.
    return errno == EAGAIN || errno == EWOULDBLOCK ? ssl_bio_endpoint::retry : ssl_bio_endpoint::failed;
}

}  // namespace

long socket_cipher_io::write_cipher(const char* data, long size) {
    long n;
    do {
        n = ::send(handle_, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return io_result(n);
}

long socket_cipher_io::read_cipher(char* data, long size) {
    long n;
    do {
        n = ::recv(handle_, data, static_cast<std::size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    return io_result(n);  // 0: the peer closed the connection
}

}  // namespace mirn
