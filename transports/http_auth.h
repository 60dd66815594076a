#pragma once
// Proxy authentication's header texts: the challenges of a 407 answer
// ("Proxy-Authenticate") parsed into schemes and parameters, and the
// "Proxy-Authorization" values of Basic and Digest (RFC 2617, MD5). Each
// builder removes the header before adding it anew. Pure.

#include <map>
#include <string>

#include "rpt/http_message.h"

namespace xnet {

// Scheme (lower case) -> parameter name (lower case) -> value.
using challenge_table = std::map<std::string, std::map<std::string, std::string>>;
using challenge = std::map<std::string, std::string>;

// The challenges of every "Proxy-Authenticate" header of `response`. A
// malformed one throws xstd::exception ("Parse error",
// "/xnet/http_auth/parse").
challenge_table get_http_auth(const xstd::http& response);

// Whether a Digest challenge can be answered: MD5 or MD5-sess, and "auth"
// among its qop values when it has any.
bool digest_supported(const challenge& digest);

// "Basic " + Base64(user ":" password); a user with ":" throws
// ("Username cannot contain ':'", "/xnet/set_basic_auth").
void set_basic_auth(xstd::http& request, const std::string& user, const std::string& password);

// The Digest answer to `digest` for `request` (its method and URI). A user
// with a double quote, or a challenge digest_supported refuses, throws
// (key "/xnet/set_digest_auth"). `cnonce` is the client nonce (32 hex
// digits) when the challenge has a qop.
void set_digest_auth(xstd::http& request, const challenge& digest, const std::string& user,
                     const std::string& password, const std::string& cnonce);

}  // namespace xnet
