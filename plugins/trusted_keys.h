#pragma once
// The public keys whose package signatures the program accepts: compiled in
// from the PEM files of plugins/keys/ (more than one while keys rotate)
// and, in test builds only, the test key named by the CMake option
// QOR_PLUGIN_TEST_KEY.

#include <string_view>
#include <vector>

#include "plugins/package/rsa_key.h"

namespace qor {

// The PEM texts compiled in (generated at configure time).
const std::vector<std::string_view>& trusted_key_pems();

// The keys, each read from its PEM text and taken through the stored form
// (4096-bit modulus, 3-byte exponent), so a key of another size is refused.
// Throws package_error when a compiled-in key is not such a key.
const std::vector<rsa_key>& trusted_signing_keys();

}  // namespace qor
