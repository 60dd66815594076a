#pragma once
// The names inside a file bundle. A bundle comes from the network, so its
// names must never lead out of the folder it is unpacked into: "\" and "/"
// both separate components, and no component may be empty, ".", ".." or
// hold a zero byte.

#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The components of the relative path `path`. Throws package_error naming
// the path when it is empty, absolute, or has an empty, "." or ".."
// component or a zero byte.
std::vector<std::string> bundle_path_components(std::string_view path);

// Throws package_error unless `name` is one plain component (as above,
// without any separator).
void check_plain_name(std::string_view name, std::string_view what);

}  // namespace qor
