#pragma once
// The process-wide socket settings that the application sets (send buffer
// size, no-delay, maximum bytes per write call) and the set of live stream
// sockets through which a changed setting is applied to every open socket.
//
// The values are atomics and may be read and set from any thread; the set of
// live stream sockets is guarded by the library lock.

#include <cstddef>

namespace mirn::socket_settings {

// SO_SNDBUF for new stream sockets when greater than 0 [0: left to the system].
int send_buffer_size();
void set_send_buffer_size(int bytes);

// TCP_NODELAY for new stream sockets when set [off].
bool no_delay();
void set_no_delay(bool on);

// The most bytes one write call passes to the system [2147483647]. Throws
// code 20003 for a value below 1, which would never let a send finish.
int max_write_size();
void set_max_write_size(int bytes);

// Applies the settings that new stream sockets get to `handle`: the send
// buffer size when it is greater than 0, TCP_NODELAY when no-delay is set.
// A failed call throws code 22017 ("setsockopt").
void apply_to_new(int handle);

// Setters for apply_to_all. Each sets the option to the current value
// (no-delay also when it was switched off; the send buffer only when greater
// than 0). A failed call throws code 22017 ("setsockopt").
void apply_send_buffer_size(int handle);
void apply_no_delay(int handle);

// Calls `setter` for every live stream socket under the library lock; an
// exception from a single socket is dropped so that the others still get it.
using handle_setter = void (*)(int handle);
void apply_to_all(handle_setter setter);

// The set of live stream sockets, kept by mirn::socket.
void add_live_handle(int handle);
void remove_live_handle(int handle);
std::size_t live_handle_count();

}  // namespace mirn::socket_settings
