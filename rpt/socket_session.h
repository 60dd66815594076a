#pragma once
// A session layered on a socket's byte stream (SSL). Once a socket has one,
// its connect step, writes and reads go through the session instead of the
// system calls. The socket layer knows only this interface; the SSL layer
// implements it.

#include <cstddef>

#include "core/object.h"

namespace mirn {

class socket_session {
public:
    virtual ~socket_session() = default;
    // One handshake step: true when the session is established, false when
    // the step must be taken again once the socket is ready.
    virtual bool handshake() = 0;
    // Writes from `data`: the number of bytes taken, or -1 with errno set to
    // EAGAIN when the write must be offered again later with the same bytes
    // in front. Failures throw.
    virtual long write_some(const char* data, std::size_t size) = 0;
    // Reads into `data`: the number of bytes, 0 when the peer closed the
    // session, or -1 with errno set to EAGAIN when nothing is available.
    // Failures throw.
    virtual long read_some(char* data, std::size_t size) = 0;
    // Ends the session towards the peer; called before the socket closes.
    virtual void shutdown() = 0;
};

}  // namespace mirn
