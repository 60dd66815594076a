#pragma once
// The signature of a plugin package. The signed digest is SHA-512 over the
// description's pairs except "signature", in ascending byte order of the
// keys, each written as key "=" value line feed, then one zero byte, then the
// payload. The signature is that digest with PKCS #1 v1.5 block type 1
// padding (no DigestInfo) under the private key, Base64 in "signature".

#include <string>
#include <string_view>
#include <vector>

#include "core/string_map_packet.h"
#include "plugins/package/rsa_key.h"

namespace qor {

constexpr std::size_t package_digest_bytes = 64;

// The text the signature covers.
std::string signed_description_text(const mirn::string_map& description);

// The 64-byte digest of the description and the payload.
std::string package_digest(const mirn::string_map& description, std::string_view payload);

// Whether the description's "signature" verifies under any of `keys`.
// Throws package_error saying why when it does not: no "signature", one
// that is not Base64, or one that no key recovers to the digest.
void verify_package_signature(const mirn::string_map& description, std::string_view payload,
                              const std::vector<rsa_key>& keys);

// The Base64 "signature" value for the description and payload under the
// private key.
std::string sign_package(const mirn::string_map& description, std::string_view payload,
                         const rsa_key& private_key);

}  // namespace qor
