#pragma once
// What one web request on a relay port asks for: the tunnel script
// "/cgi-bin/qor.cgi?id=ID&port=PORT" (GET reads the session stream's bytes
// towards the program, POST carries the program's bytes), "/cgi-bin/ok.cgi",
// or anything else. The target may be in origin form ("/cgi-bin/...") or in
// the absolute form a proxy forwards ("http://host[:port]/cgi-bin/...").
// Pure: no sockets.

#include <cstdint>
#include <string>

#include "rpt/http_message.h"

namespace relay {

enum class web_target { tunnel_get, tunnel_post, ok, not_found, bad_request };

struct tunnel_request {
    web_target target = web_target::not_found;
    std::uint64_t tunnel_id = 0;  // tunnel requests only
    std::uint64_t body_size = 0;  // the request's Content-Length (0 when absent)
    std::string why;              // for bad_request: what is wrong
};

// Reads a complete request head.
tunnel_request read_tunnel_request(const xstd::http& head);

}  // namespace relay
