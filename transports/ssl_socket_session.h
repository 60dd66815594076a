#pragma once
// The socket side of SSL: an ssl bound to a socket's descriptor, serving as
// that socket's session so that its connect step, writes and reads go
// through SSL.

#include <cstddef>

#include "core/object.h"
#include "rpt/socket_session.h"
#include "transports/ssl.h"

namespace mirn {

class ssl_socket_session : public socket_session {
public:
    // Binds `connection` to `socket_handle`; `client` picks the handshake.
    ssl_socket_session(object<ssl> connection, int socket_handle, bool client);
    ~ssl_socket_session() override = default;

    bool handshake() override;
    long write_some(const char* data, std::size_t size) override;
    long read_some(char* data, std::size_t size) override;
    void shutdown() override;

private:
    object<ssl> connection_;
    bool client_;
};

}  // namespace mirn
