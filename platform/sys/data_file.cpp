/*
 * Resolves a data file name against a folder. The exact joined path is tried first. Only when that
 * is not a regular file is the parent folder listed for a regular file whose last component
 * matches apart from ASCII case.
 */
#include "platform/sys/data_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sys {
namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) {
    // The four-iterator std::equal also compares lengths, so "a.txt" never matches "a.txt~".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

std::optional<std::string> find_data_file(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const fs::path exact = (folder.empty() ? fs::path(".") : fs::path(folder)) / relative;
    std::error_code error;
    if (fs::is_regular_file(exact, error)) return exact.string();

    const std::string wanted = exact.filename().string();
    if (wanted.empty()) return std::nullopt;
    fs::directory_iterator entries(exact.parent_path(), error);
    if (error) return std::nullopt;
    for (const fs::directory_entry& entry : entries) {
        // A matching name that is a folder is skipped, and the scan goes on.
        if (same_ignoring_case(entry.path().filename().string(), wanted) &&
            entry.is_regular_file(error)) {
            return entry.path().string();
        }
    }
    return std::nullopt;
}

}  // namespace sys
