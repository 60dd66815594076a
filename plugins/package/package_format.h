#pragma once
// The parts of a plugin package file: a description of "key=value" lines
// ended by the file's first zero byte, then the payload, an LZMA stream in
// the single-stream ("alone") container. Pure: no files.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/string_map_packet.h"

namespace qor {

struct package_parts {
    mirn::string_map description;
    std::string_view payload;  // into the parsed bytes
};

// Splits `bytes` at the first zero byte and parses the description. Throws
// package_error for a file without a zero byte, a description longer than
// the settings store keeps (mirn::max_setting_bytes), a line without "=",
// an empty key or a key that occurs twice. Empty lines are skipped; keys and
// values are trimmed of blanks, tabs, carriage returns and line feeds.
package_parts read_package(std::string_view bytes);

// The description as text: key "=" value line feed per pair, in ascending
// byte order of the keys, leaving out the pair `left_out`.
std::string description_text(const mirn::string_map& description, std::string_view left_out = {});

// The entry key of a description: name + "_" + version ("" when either is
// missing).
std::string package_key(const mirn::string_map& description);

}  // namespace qor
