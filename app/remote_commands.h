#pragma once
// Requests from the server or the other side that change this program's
// settings: the packet-size fix ("adsl_fix N") and the address to open when
// the session ends ("open_at_end URL"). Reading them is pure; applying the
// fix sets the process-wide socket settings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

// The socket settings one "adsl_fix" asks for.
struct packet_size_fix {
    int max_write = 2147483647;  // bytes per write call
    int send_buffer = 0;         // SO_SNDBUF; 0 leaves it to the system
    bool no_delay = false;
    int level = 0;               // 0 normal, 1 limited, 2 strongly limited
};

// The fix of "adsl_fix N" (N read like atoi in 64 bits: "normal" is 0), or
// none when `request` is no "adsl_fix " request. A limit from a peer is
// clamped to min_packet_limit..max_packet_limit: a tiny one would stall
// every send, a huge one means none.
inline constexpr std::int64_t min_packet_limit = 100;
inline constexpr std::int64_t max_packet_limit = 65536;
std::optional<packet_size_fix> read_adsl_fix(std::string_view request);

// Sets the fix for new sockets and every open one, and stores its level in
// the session-only setting "mtu_fix_v".
void apply_packet_size_fix(const packet_size_fix& fix);

// The address of "open_at_end URL", when `request` is one; an address that
// is not http or https is refused (empty), so a peer cannot open files or
// start programs through the browser.
std::optional<std::string> read_open_at_end(std::string_view request);

// Whether `request` is one of the control-channel texts that go to a plugin
// as "compatibility-cmd" ("fwd_cmd " + packet names the plugin; the others
// go to the desktop plugin).
bool is_plugin_compatibility_command(std::string_view request);

}  // namespace qor
