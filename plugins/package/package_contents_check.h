#pragma once
// Everything a package's bytes must pass before its files are used: the
// description, the signature under the trusted keys, the LZMA payload with
// its announced size, the bundle's names, and a library among its files.

#include <optional>
#include <string_view>
#include <vector>

#include "plugins/package/file_bundle.h"
#include "plugins/package/lzma_decoder.h"
#include "plugins/package/package_format.h"
#include "plugins/package/rsa_key.h"

namespace qor {

// What the plugin library's path ends with: the description's "lib" value,
// or ".so" when it has none.
std::string library_ending(const mirn::string_map& description);

// The index of the plugin library in the bundle: the last file whose path
// ends with the description's "lib" value, or with ".so" when there is
// none; nothing when no file matches.
std::optional<std::size_t> library_index(const file_bundle& bundle,
                                         const mirn::string_map& description);

// The same, but throws package_error when no file matches.
std::size_t required_library_index(const file_bundle& bundle, const mirn::string_map& description);

// The decoded payload and the bundle read from it (referring into it).
struct unpacked_payload {
    decoded_payload decoded;
    file_bundle bundle;
};

// Decodes the payload and reads its bundle; throws package_error.
unpacked_payload unpack_payload(std::string_view payload);

// Checks a whole package file as above; throws package_error saying what
// failed. Returns the description.
mirn::string_map check_package(std::string_view bytes, const std::vector<rsa_key>& keys);

}  // namespace qor
