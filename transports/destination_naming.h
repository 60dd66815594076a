#pragma once
// The naming rule for server destinations: a dotted quad that the server
// names through a host name (from the configuration or its "Server" header)
// becomes that name, or the DNS load balancer's per-address name for a
// "geo*." name; a "*" in a name stands for seven random lowercase letters.

#include <string>

#include "rpt/http_response_head.h"

namespace mirn {

// When `name` is no dotted quad and `current` is one, `destination` becomes
// "qorglint-A-B-C-D.randip" + `name` without "geo*" for a name that starts
// with "geo*.", else `current`, and true is returned. Otherwise every "*" of
// `current` is replaced by seven random letters; when that changed it, the
// result goes to `destination` and true is returned; else false.
bool name_destination(std::string& destination, const std::string& name,
                      const std::string& current);

// name_destination with the second blank-separated word of the response's
// "Server" header as the name; false when the header has fewer than two words.
bool name_destination_from_server_header(std::string& destination, const std::string& current,
                                         const http_resp& response);

}  // namespace mirn
