#pragma once
// Encoding a payload for a plugin package: liblzma's encoder of the
// single-stream container, with the real uncompressed size written into the
// head afterwards (the encoder writes "unknown"), so that every decoder
// knows how much to expect.

#include <string>
#include <string_view>

namespace qor {

// Throws package_error when liblzma fails.
std::string encode_lzma_payload(std::string_view bytes);

}  // namespace qor
