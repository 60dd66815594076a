#pragma once
// The cipher bytes of an ssl bound to a socket descriptor: plain send and
// recv on the descriptor, with MSG_NOSIGNAL so that a peer that has gone
// gives an error instead of ending the process with SIGPIPE.

#include "transports/ssl_bio.h"

namespace mirn {

class socket_cipher_io final : public ssl_bio_endpoint {
public:
    explicit socket_cipher_io(int handle) : handle_(handle) {}

    // The system's errno stays set after `failed` for the error text.
    long write_cipher(const char* data, long size) override;
    long read_cipher(char* data, long size) override;

private:
    int handle_;
};

}  // namespace mirn
