/*
 * Builds the relay join request head as text and the key digest it carries.
 */
#include "rpt/session_request.h"

#include "core/md5.h"
#include "rpt/form_encoding.h"

namespace mirn {

std::string session_key_digest(const std::string& key) {
    return xstd::md5_digest(key + "x");
}

std::string session_request(int port, const std::string& session_id, const std::string& key,
                            bool always_send_port) {
    // The id path needs both id and key; without it the Port line is always written, otherwise
    // only when always_send_port is set.
    const bool by_id = !session_id.empty() && !key.empty();
    std::string request = "QORL / HTTP/1.0\r\n";
    if (by_id) {
        request += "ID: " + form_encode(session_id) + "\r\n";
        request += "Key: " + form_encode(session_key_digest(key)) + "\r\n";
    }
    if (!by_id || always_send_port) request += "Port: " + std::to_string(port) + "\r\n";
    request += "Qor-Compliant: yes\r\n\r\n";
    return request;
}

}  // namespace mirn
