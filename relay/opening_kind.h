#pragma once
// Which protocol a new connection speaks, told from its first bytes: the
// multiplexer opening ("QORMUX / HTTP/1.0") or a web request of the HTTP
// tunnel ("GET ..." or "POST ..."). Anything else is left to the multiplexer
// code, which refuses it with its reason.

#include <string_view>

namespace relay {

enum class opening_kind { undecided, multiplexer, web };

// `start` is every byte received so far; undecided while it is a prefix of
// "GET " or "POST ".
opening_kind classify_opening(std::string_view start);

}  // namespace relay
