/*
 * Keeps the list of files the process deletes when it ends, and deletes them.
 * files_deleted_at_exit builds the ordered list without empty or repeated names.
 * publish_exit_files replaces one process-wide list under a mutex once the output and log names
 * are known. published_exit_files copies that list out for whichever thread ends the process, and
 * delete_files removes each name and collects the failures as text.
 */
#include "app/exit_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "app/configuration.h"
#include "platform/sys/file_hold.h"

namespace qor {
namespace {

struct published_files {
    std::mutex lock;  // guards names
    // Starts as the list with no output or log file (the code file and the debug log only), so a
    // reader that comes before any publish still gets those two.
    std::vector<std::string> names = files_deleted_at_exit("", "");
};

// Never destroyed: the process ends with _exit, possibly from another thread.
published_files& published() {
    static auto* files = new published_files;
    return *files;
}

}  // namespace

std::vector<std::string> files_deleted_at_exit(const std::string& output_file,
                                               const std::string& log_file) {
    std::vector<std::string> names;
    const auto add = [&names](const std::string& name) {
        // Only the first occurrence keeps its place: with output_file and log_file both "run.log",
        // the list is the code file, the debug log and "run.log" once.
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

void publish_exit_files(const std::string& output_file, const std::string& log_file) {
    published_files& files = published();
    std::lock_guard guard(files.lock);
    files.names = files_deleted_at_exit(output_file, log_file);
}

std::vector<std::string> published_exit_files() {
    published_files& files = published();
    std::lock_guard guard(files.lock);
    // Hands back a copy taken under the lock, so the caller can go through it while another thread
    // publishes.
    return files.names;
}

std::vector<std::string> delete_files(const std::vector<std::string>& names) {
    std::vector<std::string> failures;
    for (const std::string& name : names) {
        const int error = sys::remove_unless_held(name);
        // Zero and EWOULDBLOCK are not reported; any other error becomes "name: reason" and the
        // loop goes on with the remaining names.
        if (error != 0 && error != EWOULDBLOCK) failures.push_back(name + ": " + std::strerror(error));
    }
    return failures;
}

}  // namespace qor
