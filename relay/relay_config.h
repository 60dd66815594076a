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
//   threads          event-loop threads; 0 = one per core          (0)
//   tls_port         a TLS port serving the same protocol; 0 = a free
//                    port; without the key no TLS port          (none)
//   tls_cert         the TLS port's certificate chain, a PEM file   (none)
//   tls_key          its private key, an unencrypted PEM file       (none)
//   admin_port       an operator's port on 127.0.0.1 only; 0 = a free
//                    port; without the key no admin port       (none)

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sys {
class ini_file;
}

namespace relay {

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
    int threads = 0;
    std::optional<std::uint16_t> tls_port;
    std::string tls_cert;
    std::string tls_key;
    std::optional<std::uint16_t> admin_port;
};

// Reads the settings; a value that makes no sense throws std::invalid_argument
// naming the key and the value (a TLS port without certificate or key too).
relay_config read_relay_config(const sys::ini_file& file);

}  // namespace relay
