/*
 * Resolves a plain name inside a folder with all links followed, and refuses any result that is
 * not a regular file within that folder.
 */
#include "relay/package_file.h"

#include <algorithm>
#include <string>

namespace relay {

bool is_plain_name(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::filesystem::path> package_file(const std::filesystem::path& folder,
                                                  std::string_view name) {
    if (!is_plain_name(name)) return std::nullopt;
    std::error_code error;
    const auto root = std::filesystem::canonical(folder, error);
    if (error) return std::nullopt;
    const auto file = std::filesystem::canonical(root / std::string(name), error);
    if (error || !std::filesystem::is_regular_file(file, error) || error) return std::nullopt;
    // Inside means directly in the folder or below it, after the links.
    const auto [root_end, file_at] =
        std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (root_end != root.end() || file_at == file.end()) return std::nullopt;
    return file;
}

}  // namespace relay
