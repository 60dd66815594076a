#pragma once
// Making a signed plugin package: the files go into a bundle whose root is
// the plugin's name, the bundle is LZMA-encoded, and the description (name,
// version, lib, flavor and any further pairs) is signed over with the
// payload.

#include <string>
#include <vector>

#include "core/string_map_packet.h"
#include "plugins/package/file_bundle.h"
#include "plugins/package/rsa_key.h"

namespace qor {

struct package_contents {
    std::string name;
    std::string version;
    // The library first; each path a safe relative one ("\" between folders).
    std::vector<bundle_file> files;
    // Further description pairs (visible_name, description, auto_start, ...).
    mirn::string_map extras;
};

// The package file's bytes. Throws package_error for a name, version, file
// path or pair that the reader would not give back unchanged (separators,
// line feeds, zero bytes, blanks at either end), for an extra pair that
// would replace name, version, lib or signature, and for two files of the
// same name.
std::string build_package(const package_contents& contents, const rsa_key& private_key);

}  // namespace qor
