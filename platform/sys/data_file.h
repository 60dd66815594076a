#pragma once
// Finding a data file (language files, skin, markup) in a folder: the name
// as given first, then any entry of that folder whose name matches it apart
// from ASCII letter case, so files named on Windows still load. A "\" in the
// name is read as "/"; only the last component is matched case-insensitively.

#include <optional>
#include <string>

namespace sys {

// The path of the file, or nullopt when there is none. An empty folder means
// the current directory.
std::optional<std::string> find_data_file(const std::string& folder, const std::string& name);

}  // namespace sys
