#include "app/exit_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/configuration.h"

namespace qor {

std::vector<std::string> files_deleted_at_exit(const std::string& output_file,
                                               const std::string& log_file) {
    std::vector<std::string> names;
    const auto add = [&names](const std::string& name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    };
    add(code_file_name);
    add(debug_log_file);
    add(output_file);
    add(log_file);
    return names;
}

std::vector<std::string> delete_files(const std::vector<std::string>& names) {
    std::vector<std::string> failures;
    for (const std::string& name : names) {
        if (std::remove(name.c_str()) != 0 && errno != ENOENT) {
            failures.push_back(name + ": " + std::strerror(errno));
        }
    }
    return failures;
}

}  // namespace qor
