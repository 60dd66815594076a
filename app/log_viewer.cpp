/*
 * Opens the program's log with xdg-open as a detached process, and reports into `error` why it
 * could not.
 */
#include "app/log_viewer.h"

#include <filesystem>
#include <system_error>

#include "platform/sys/spawn.h"

namespace qor {

bool open_log_viewer(const std::string& log_file, bool log_active, std::string& error) {
    if (!log_active || log_file.empty()) {
        error = "the log cannot be shown: this program keeps no log";
        return false;
    }
    std::error_code failure;
    // The name is resolved against the current folder now, so the viewer receives a full path.
    const std::filesystem::path path = std::filesystem::absolute(log_file, failure);
    if (failure) {
        error = "the log " + log_file + " cannot be shown: " + failure.message();
        return false;
    }
    // Its own argument, never through a shell: a file name may hold anything.
    std::string spawn_error;
    // A negative result from spawn_detached is taken as failure, with its reason in spawn_error.
    if (sys::spawn_detached({"xdg-open", path.string()}, spawn_error) < 0) {
        error = "the log viewer for " + path.string() + " could not be started: " + spawn_error;
        return false;
    }
    return true;
}

}  // namespace qor
