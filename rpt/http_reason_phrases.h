#pragma once
// The standard reason phrases of HTTP/1.1 status codes.

#include <string_view>

namespace xstd {

// The reason phrase of `status` ("Proxy Authentication Required" for 407), or
// an empty text for a code without one.
std::string_view http_reason_phrase(int status);

}  // namespace xstd
