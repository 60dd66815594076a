/*
 * Reads QORConfiguration.ini into the configuration record for one role. read_configuration takes
 * the section name from the role's window class name and reads the language list from its own
 * section. It reads every other key through section_reader, which looks keys up only in the role's
 * section. Flags are read in two ways: some must be exactly "TRUE", others accept "TRUE" in any
 * letter case. The ini_file is moved into the record last, so plugin_value can still look up keys
 * afterwards.
 */
#include "app/configuration.h"

#include <algorithm>

#include "core/exception.h"
#include "core/paths.h"
#include "core/text.h"
#include "platform/sys/leading_integer.h"

namespace qor {
namespace {

// "TRUE" in any letter case.
bool true_in_any_case(const std::string& value) { return xstd::to_upper(value) == "TRUE"; }

// The absolute form of a configured file name; empty when it is empty or
// cannot be made absolute.
std::string absolute_file_name(const std::string& name) {
    // An empty name stays empty rather than being expanded to the current directory.
    if (name.empty()) return {};
    try {
        return mirn::expand_filename(name);
    } catch (const mirn::exception&) {
        return {};
    }
}

// Reads the keys of one section in the order the program has always read them.
class section_reader {
public:
    // Holds a reference to the file, so it must only be used while that file is alive and not yet
    // moved from.
    section_reader(const sys::ini_file& file, std::string section)
        : file_(file), section_(std::move(section)) {}

    std::string text(const char* key, const char* fallback = "") const {
        return file_.read_string(section_, key, fallback);
    }
    // Relative configured names are made absolute; an empty or unresolvable value gives empty.
    std::string file_name(const char* key) const { return absolute_file_name(text(key)); }

private:
    const sys::ini_file& file_;
    std::string section_;
};

// Reads "language0" to "language20" in order and skips empty values, so with only language0 and
// language3 set the list has two names.
std::vector<std::string> read_languages(const sys::ini_file& file) {
    std::vector<std::string> names;
    for (int i = 0; i < language_key_count; ++i) {
        std::string name = file.read_string(language_section, "language" + std::to_string(i), "");
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

std::string configuration::plugin_value(const std::string& key) const {
    return file.read_string(section, key, "");
}

configuration read_configuration(sys::ini_file file, role r, bool debug_log) {
    configuration c;
    c.section = window_class_name(r);
    const section_reader keys(file, c.section);

    c.languages = read_languages(file);
    // An empty DefaultLanguage leaves default_language unset rather than storing a number.
    if (const std::string index = keys.text("DefaultLanguage"); !index.empty()) {
        c.default_language = sys::leading_integer(index);
    }
    // "-1" serves as the not-found marker: when ProxyHost is absent, ProxyServer is tried, and
    // when both are absent the server stays "-1".
    c.server = keys.text("ProxyHost", "-1");
    if (c.server == "-1") c.server = keys.text("ProxyServer", "-1");
    c.server_display_name = server_display_name(c.server);
    c.private_port = sys::leading_integer(keys.text("ProxyPrivatePort", "-1"));
    // In debug mode the LogFile key is not consulted at all.
    c.log_file = debug_log ? debug_log_file : keys.text("LogFile", default_log_file);

    // Exact match only: "true" or "True" leave SSL off, unlike the flags read through
    // true_in_any_case.
    c.use_ssl = keys.text("UseSSL", "FALSE") == "TRUE";
    c.ca_cert = keys.file_name("CACert");
    c.cert = keys.file_name("Cert");
    c.private_key = keys.file_name("PKey");
    c.key_password = keys.text("Pass");
    // Not a key: dh.pem is always resolved against the current directory.
    c.dh_file = absolute_file_name("dh.pem");

    c.topmost = !true_in_any_case(keys.text("DisableTopMostWindow"));
    c.http_tunnel_port = keys.text("TransportHttptPort", "7615");
    c.use_rudp = true_in_any_case(keys.text("TransportUseRUDP"));
    c.rudp_port = keys.text("TransportRUDPPort", "7615");
    c.transport_ca_cert = keys.file_name("TransportCACert");
    c.use_https = true_in_any_case(keys.text("TransportUseHTTPS"));
    c.use_http = true_in_any_case(keys.text("TransportUseHTTP"));
    c.http_proxy = keys.text("TransportHttpProxy");
    c.proxy_auto_detect = true_in_any_case(keys.text("TransportProxyAutoDetect"));
    c.proxy_user = keys.text("TransportProxyUser");
    c.proxy_password = keys.text("TransportProxyPassword");
    // An absent or out-of-range value leaves the limit unset.
    c.max_packet_size = max_packet_size_from(keys.text("MaxPacketSize"));
    c.touch_pad = true_in_any_case(keys.text("TouchPad", "FALSE"));
    c.debug = keys.text("Debug") == "TRUE";
    c.logo_image = keys.text("LogoImage", "logo.bmp");
    c.session_properties = make_session_properties();
    // Moved in last, because every read above goes through `file` and `keys`, which would see a
    // moved-from file if this came earlier.
    c.file = std::move(file);
    return c;
}

std::map<std::string, std::string> make_session_properties() {
    return {{"platform", "linux"},
            {"flavor", "linux"},
            {"product", "QOR Glint"},
            {"version", "3.0.4"},
            {"plugin_interface", "1"}};
}

std::optional<int> max_packet_size_from(const std::string& value) {
    const int bytes = sys::leading_integer(value);
    // For example, "1399" gives 1399, while "1400" and "50" give no value.
    if (bytes < min_max_packet_size || bytes > max_max_packet_size) return std::nullopt;
    return bytes;
}

std::string server_display_name(const std::string& server) {
    std::string name = server;
    // Removes every '*', so "*host*" becomes "host".
    name.erase(std::remove(name.begin(), name.end(), '*'), name.end());
    return name;
}

}  // namespace qor
