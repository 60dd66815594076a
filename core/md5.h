#pragma once
// The MD5 digest of a byte string.

#include <string>
#include <string_view>

namespace xstd {

// The 16 raw bytes of the digest.
std::string md5_digest(std::string_view bytes);

}  // namespace xstd
