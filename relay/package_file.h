#pragma once
// A file of the package folder, found by its plain name. A symbolic link in
// the folder is followed only when it leads to a file inside the folder, so
// a link cannot expose anything else on the relay's machine.

#include <filesystem>
#include <optional>
#include <string_view>

namespace relay {

// Names that are not plain file names (empty, ".", "..", longer than 255
// bytes, with "/" or "\" or NUL) never name a package.
bool is_plain_name(std::string_view name);

// The resolved path of the regular file `name` in `folder`, when it is one
// and lies inside the folder after every link is followed.
std::optional<std::filesystem::path> package_file(const std::filesystem::path& folder,
                                                  std::string_view name);

}  // namespace relay
