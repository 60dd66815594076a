/*
 * Keeps the process-wide socket settings in atomics and the set of live stream handles behind the
 * library lock. apply_to_new gives a fresh handle the current values. apply_to_all walks the live
 * set with one setter to push a changed value onto every open socket.
 */
#include "rpt/socket_settings.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <climits>
#include <string>
#include <unordered_set>

#include "core/exception.h"
#include "core/library_lock.h"
#include "rpt/socket_error.h"

namespace mirn::socket_settings {
namespace {

std::atomic<int> g_send_buffer_size{0};
std::atomic<bool> g_no_delay{false};
// Stays at least 1: set_max_write_size rejects anything smaller before storing.
std::atomic<int> g_max_write_size{INT_MAX};

// Guarded by the library lock. Never destroyed: sockets may outlive static
// destruction at process end.
std::unordered_set<int>& live_handles() {
    static auto* handles = new std::unordered_set<int>;
    return *handles;
}

void set_int_option(int handle, int level, int option, int value) {
    // The option value is passed as an int, so a bool such as no-delay arrives as 0 or 1.
    if (setsockopt(handle, level, option, &value, sizeof value) != 0) {
        throw_socket_error("setsockopt");
    }
}

}  // namespace

int send_buffer_size() { return g_send_buffer_size.load(); }
void set_send_buffer_size(int bytes) { g_send_buffer_size.store(bytes); }

bool no_delay() { return g_no_delay.load(); }
void set_no_delay(bool on) { g_no_delay.store(on); }

int max_write_size() { return g_max_write_size.load(); }

void set_max_write_size(int bytes) {
    if (bytes < 1) {
        throw exception("mirn::socket_settings::set_max_write_size", 20003, nullptr,
                        {"maximum bytes per write call must be at least 1, not " +
                             std::to_string(bytes)});
    }
    g_max_write_size.store(bytes);
}

void apply_to_new(int handle) {
    apply_send_buffer_size(handle);
    // A new socket already has TCP_NODELAY off, so only the on case needs a call; apply_no_delay
    // sets 0 as well, which lets switching off reach open sockets.
    if (no_delay()) apply_no_delay(handle);
}

void apply_send_buffer_size(int handle) {
    const int bytes = send_buffer_size();
    // Zero or a negative size leaves the system's default buffer untouched.
    if (bytes > 0) set_int_option(handle, SOL_SOCKET, SO_SNDBUF, bytes);
}

void apply_no_delay(int handle) { set_int_option(handle, IPPROTO_TCP, TCP_NODELAY, no_delay()); }

void apply_to_all(handle_setter setter) {
    library_guard guard;
    // The guard is held for the whole walk, so the set cannot change under the loop while handles
    // are added or removed elsewhere.
    for (const int handle : live_handles()) {
        try {
            setter(handle);
        } catch (...) {
            // One socket that refuses the option must not keep it from the others.
        }
    }
}

void add_live_handle(int handle) {
    library_guard guard;
    live_handles().insert(handle);
}

void remove_live_handle(int handle) {
    library_guard guard;
    live_handles().erase(handle);
}

std::size_t live_handle_count() {
    library_guard guard;
    return live_handles().size();
}

}  // namespace mirn::socket_settings
