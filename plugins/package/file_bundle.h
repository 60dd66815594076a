#pragma once
// The unpacked payload of a plugin package: a root folder name and files
// with relative paths, all lengths and counts 32-bit little-endian:
//   length, root name; count; per file: length, path; length, content.
// Pure: the reader refers into the given bytes.

#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct bundle_file {
    std::string path;  // as in the bundle, "\" separating the components
    std::string_view content;
};

struct file_bundle {
    std::string root;
    std::vector<bundle_file> files;
};

// Reads a bundle. Every length and count is checked against the bytes that
// remain before anything is reserved for it, the root must be a plain name
// and every path a safe relative one (bundle_names.h); trailing bytes are
// refused too. Throws package_error saying what is wrong.
file_bundle read_bundle(std::string_view bytes);

// The bytes of a bundle (what read_bundle reads).
std::string write_bundle(const file_bundle& bundle);

}  // namespace qor
