#pragma once
// The QORL request with which a stream asks the relay server to join it to a
// session. It names the session by id and proves knowledge of the session key
// by the key's digest (the key itself never leaves the program), or, without
// id and key, names the session by its port (the relay session number).

#include <string>

namespace mirn {

// The request head, every line ended by CRLF, then the empty line:
//   "QORL / HTTP/1.0"
//   "ID: " + form-encoded id                  when id and key are both non-empty
//   "Key: " + form-encoded MD5(key + "x")     when id and key are both non-empty
//   "Port: " + port in decimal                when id or key is empty, or always_send_port
//   "Qor-Compliant: yes"
std::string session_request(int port, const std::string& session_id, const std::string& key,
                            bool always_send_port);

// The 16 raw bytes that stand for `key` in the request: MD5 of the key + "x".
std::string session_key_digest(const std::string& key);

}  // namespace mirn
