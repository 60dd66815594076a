#pragma once
// NTLM version 1 for proxy authentication: message 1 (negotiate), the
// reading of message 2 (the proxy's challenge) and message 3 (the LM and NT
// responses). MD4 and DES come from OpenSSL's legacy provider, loaded into a
// library context of NTLM's own, so the rest of the program keeps the
// default context and its providers.

#include <cstdint>
#include <string>
#include <string_view>

#include "rpt/http_message.h"

namespace xnet {

struct ntlm_challenge {
    std::uint16_t flags = 0;
    std::string nonce;  // 8 bytes
};

// Reads message 2 (raw bytes); a short or mistyped one throws
// xstd::exception ("Wrong size N", "Wrong type N").
ntlm_challenge decode_message_2(std::string_view message);

// The 16-byte LM hash of `password` (upper-cased, cut or padded to 14 bytes).
std::string lm_hash(const std::string& password);
// The 16-byte NT hash: MD4 of the password (UTF-8) in UTF-16LE.
std::string nt_hash(const std::string& password);
// The 24-byte response to an 8-byte nonce: DES of the nonce under the three
// 7-byte thirds of the zero-padded hash.
std::string ntlm_response(const std::string& hash, std::string_view nonce);

std::string ntlm_message_1(const std::string& workstation, const std::string& domain);
std::string ntlm_message_3(const ntlm_challenge& challenge, const std::string& workstation,
                           const std::string& domain, const std::string& user,
                           const std::string& password);

// "NTLM " + Base64 of message 1 as "Proxy-Authorization".
void set_ntlm_auth1(xstd::http& request, const std::string& workstation, const std::string& domain);
// Message 3 answering the NTLM challenge in `response`'s first
// "Proxy-Authenticate"; none throws ("No message type 2 response found").
void set_ntlm_auth3(xstd::http& request, const xstd::http& response, const std::string& workstation,
                    const std::string& domain, const std::string& user, const std::string& password);

// This machine's names for NTLM: the host name and its DNS domain (else
// the NIS domain); "host" and "domain" stand for names that are empty.
void get_hostname(std::string& host, std::string& domain);

}  // namespace xnet
