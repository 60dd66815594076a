/*
 * Adapts an ssl to the socket_session interface: it is bound to the socket's descriptor, the role
 * picks connect or accept, and SSL's "not now" becomes -1 with errno EAGAIN, as from a
 * non-blocking descriptor.
 */
#include "transports/ssl_socket_session.h"

#include <cerrno>
#include <utility>

namespace mirn {

ssl_socket_session::ssl_socket_session(object<ssl> connection, int socket_handle, bool client)
    : connection_(std::move(connection)), client_(client) {
    connection_->bind_socket(socket_handle);
}

bool ssl_socket_session::handshake() { return client_ ? connection_->connect() : connection_->accept(); }

long ssl_socket_session::write_some(const char* data, std::size_t size) {
    // Success is only for the whole buffer, so no smaller count is ever returned.
    if (connection_->write({data, size})) return static_cast<long>(size);
    errno = EAGAIN;
    return -1;
}

long ssl_socket_session::read_some(char* data, std::size_t size) {
    const long n = connection_->read_some(data, size);
    if (n < 0) errno = EAGAIN;
    return n;
}

void ssl_socket_session::shutdown() {
    // A session that never came up has no close alert to send.
    if (connection_->established()) connection_->shutdown();
}

}  // namespace mirn
