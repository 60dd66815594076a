#pragma once
// The configured packet size applied to the sockets.

namespace qor {

// At most `bytes` per socket write, a send buffer of bytes * 3 / 2 and
// TCP_NODELAY, for every open stream socket at once and for later ones.
void apply_max_packet_size(int bytes);

}  // namespace qor
