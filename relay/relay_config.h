#pragma once
// The relay's settings, read from the [relay] section of relay.ini. Every key
// has a default, so the relay runs without a file.
//
//   ports            comma-separated TCP ports; 0 = a free port   (7615)
//   address          the address to listen on                     (0.0.0.0)
//   accounts         desk accounts "user:password,user:password"; none = no login
//   session_lifetime seconds a session may live at most; 0 = no limit (86400)
//   grace_period     seconds a session waits for its sides to rejoin (120)
//   package_folder   folder that downloads are served from        (packages)
//   servers          further servers, comma-separated             (none)
//   idle_timeout     seconds a connection may stay silent          (300)
//   opening_timeout  seconds a new connection has for its opening  (10)
//   max_failed_joins failed joins per address within a minute before its
//                    joins are refused for the rest of that minute (10)
//   max_failed_joins_total  failed joins from all addresses within a minute
//                    before joins by session number are refused for the
//                    rest of that minute; joins with id and key still pass (600)
//   max_sessions_per_connection  sessions one control connection may create (8)
//   max_sessions_per_address     live sessions created from one address (256)
//   max_sessions_per_account     live sessions of one desk account (256)
//   unjoined_session_lifetime    seconds a session waits for its first client (900)
//   max_calls_per_second  control calls, named and download messages one
//                    connection may send per second; above it the relay
//                    stops reading from that connection for a while (50)
//   max_connections  open connections in all; kept below the descriptor
//                    limit with a reserve for the admin port and files (10000)
//   max_connections_per_address  open connections from one address (256)
//   threads          event-loop threads; 0 = one per core          (0)
//   tls_port         a TLS port serving the same protocol; 0 = a free
//                    port; without the key no TLS port          (none)
//   tls_cert         the TLS port's certificate chain, a PEM file   (none)
//   tls_key          its private key, an unencrypted PEM file       (none)
//   admin_port       an operator's port on 127.0.0.1 only; 0 = a free
//                    port; without the key no admin port       (none)
//   udp_port         reliable UDP on the number of one of `ports` (when
//                    that entry is 0, the number the kernel chose for
//                    it); without the key no UDP               (none)
//   udp_max_peers    reliable-UDP peers at once; further SYNs are reset (1024)
//   redis            host:port of a Redis server that relays share their
//                    sessions and failed-join counts in; none = in memory (none)
//   redis_password   the password that Redis asks for            (none)
//   public_address   host:port under which programs reach this relay; other
//                    relays send a session's streams there (needed with redis)
//   cross_relay      what a relay does with a session stream whose desk
//                    another relay holds: "forward" carries the stream over
//                    a link to that relay (the program keeps its one
//                    connection; fewer set-up steps, so more set-ups per
//                    second and a faster join than the redirect), "redirect"
//                    answers the handshake with "Location" (the program
//                    reconnects there; no relay carries another's bytes)  (forward)
//   relay_secret     the secret that relays prove their links with, the same
//                    on every relay; empty: redis_password. Forwarding relays
//                    on a Redis need one of the two            (none)

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sys {
class ini_file;
}

namespace relay {

enum class cross_relay_mode { redirect, forward };

struct relay_config {
    std::vector<std::uint16_t> ports{7615};
    std::string address = "0.0.0.0";
    std::map<std::string, std::string> accounts;  // user name -> password
    int session_lifetime_s = 86400;
    int grace_period_s = 120;
    std::string package_folder = "packages";
    std::vector<std::string> servers;
    int idle_timeout_s = 300;
    int opening_timeout_s = 10;
    int max_failed_joins = 10;
    int max_failed_joins_total = 600;
    int max_sessions_per_connection = 8;
    int max_sessions_per_address = 256;
    int max_sessions_per_account = 256;
    int unjoined_session_lifetime_s = 900;
    int max_calls_per_second = 50;
    int max_connections = 10000;
    int max_connections_per_address = 256;
    int threads = 0;
    std::optional<std::uint16_t> tls_port;
    std::string tls_cert;
    std::string tls_key;
    std::optional<std::uint16_t> admin_port;
    std::optional<std::uint16_t> udp_port;
    int udp_max_peers = 1024;
    std::string redis_host;  // empty: sessions live in memory
    std::uint16_t redis_port = 0;
    std::string redis_password;
    std::string public_address;
    cross_relay_mode cross_relay = cross_relay_mode::forward;
    std::string relay_secret;

    // The secret of relay links: relay_secret, or else redis_password.
    const std::string& link_secret() const {
        return relay_secret.empty() ? redis_password : relay_secret;
    }
};

// Reads the settings; a value that makes no sense throws std::invalid_argument
// naming the key and the value (a TLS port without certificate or key too).
relay_config read_relay_config(const sys::ini_file& file);

}  // namespace relay
