#pragma once
// The configuration of this installation: "QORConfiguration.ini" in the
// current directory, read once at start. The language list comes from the
// section "QORLanguage", every other key from the section of the role
// ("QORClientGlim" or "QORDeskGlim"). Nothing in the file is ever written.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/role.h"
#include "platform/sys/ini_file.h"

namespace qor {

inline constexpr const char* configuration_file_name = "QORConfiguration.ini";
inline constexpr const char* language_section = "QORLanguage";
inline constexpr int language_key_count = 21;  // "language0" to "language20"
inline constexpr const char* default_log_file = "logfile.log";
inline constexpr const char* debug_log_file = "gui_start.out";
inline constexpr int min_max_packet_size = 51;
inline constexpr int max_max_packet_size = 1399;

struct configuration {
    // The non-empty language names in key order; "-" stands for a separator.
    std::vector<std::string> languages;
    std::optional<int> default_language;      // `DefaultLanguage` when it is not empty
    std::string server = "-1";                // `ProxyHost`, else `ProxyServer`
    std::string server_display_name = "-1";  // the server without its '*'s
    int private_port = -1;                    // `ProxyPrivatePort`
    std::string log_file = default_log_file;  // `LogFile`; "gui_start.out" in debug mode
    bool use_ssl = false;                     // `UseSSL` exactly "TRUE"
    std::string ca_cert;                      // absolute file names, or empty
    std::string cert;
    std::string private_key;
    std::string key_password;                 // `Pass`
    std::string dh_file;                      // "dh.pem", absolute
    std::string transport_ca_cert;            // `TransportCACert`: trusted for SSL to the relay
    bool topmost = true;                      // false with `DisableTopMostWindow` "TRUE" (any case)
    std::string http_tunnel_port = "7615";    // `TransportHttptPort`
    bool use_rudp = false;                    // `TransportUseRUDP` "TRUE" (any case)
    std::string rudp_port = "7615";           // `TransportRUDPPort`: the relay port that answers UDP
    bool use_https = false;                   // `TransportUseHTTPS` "TRUE" (any case)
    bool use_http = false;                    // `TransportUseHTTP` "TRUE" (any case)
    std::string http_proxy;                   // `TransportHttpProxy`: web proxies; empty = discovered
    bool proxy_auto_detect = false;           // `TransportProxyAutoDetect` "TRUE": look for a WPAD script
    std::string proxy_user;                   // `TransportProxyUser`: a web proxy's login
    std::string proxy_password;               // `TransportProxyPassword`
    std::optional<int> max_packet_size;       // `MaxPacketSize` when 51 to 1399
    bool touch_pad = false;                   // `TouchPad` "TRUE" (any case)
    bool debug = false;                       // `Debug` exactly "TRUE"
    std::string logo_image = "logo.bmp";      // `LogoImage`
    std::map<std::string, std::string> session_properties;

    std::string section;  // the role's section
    sys::ini_file file;   // the file as read, for plugin_value

    // Any key of the role's section, "" when absent (the plugins' lookup).
    std::string plugin_value(const std::string& key) const;
};

// Reads every key of `file` for role `r`. With `debug_log` (the log was
// switched to debug mode by the command line) `LogFile` is not read and the
// log file is "gui_start.out". Relative file names are made absolute against
// the current directory.
configuration read_configuration(sys::ini_file file, role r, bool debug_log);

// What this installation tells the server and the plugins about itself.
std::map<std::string, std::string> make_session_properties();

// `MaxPacketSize` as a socket write limit: the number when 51 to 1399.
std::optional<int> max_packet_size_from(const std::string& value);

// The server address without its '*'s, for user messages ("@server@").
std::string server_display_name(const std::string& server);

}  // namespace qor
