#include "app/app_log.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/log.h"
#include "core/log_text.h"
#include "platform/sys/file_hold.h"

namespace qor {
namespace {

// The local time as ctime writes it, without the line feed.
std::string ctime_text() {
    const std::time_t now = std::time(nullptr);
    char buffer[32] = {};  // ctime_r needs at least 26 bytes
    if (::ctime_r(&now, buffer) == nullptr) return "N";
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

std::string rotated_log_name(const std::string& name, std::uint32_t tick) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%X_", static_cast<unsigned>(tick));
    const std::size_t slash = name.rfind('/');
    const std::size_t file_start = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, file_start) + prefix + name.substr(file_start);
}

app_log::~app_log() { close(); }

bool app_log::open_rotated(const std::string& name, std::uint32_t tick) {
    std::lock_guard guard(lock_);
    close_locked();
    debug_ = false;
    // Errors of the rename are ignored; an existing rotated file is never
    // replaced, and a file that a live program holds is its log, not a leftover.
    std::error_code ignored;
    const std::string old_name = rotated_log_name(name, tick);
    if (!std::filesystem::exists(old_name, ignored)) sys::rename_unless_held(name, old_name);
    file_ = std::fopen(name.c_str(), "a+e");
    if (file_ == nullptr) return false;
    sys::hold_open_file(fileno(file_));  // without the hold only the protection is lost
    mirn::set_log_file(name);
    return true;
}

void app_log::switch_to_debug(const std::string& library_log_file) {
    std::lock_guard guard(lock_);
    close_locked();
    debug_ = true;
    mirn::set_log_file(library_log_file);
    int ignored = 0;  // without the hold only the protection is lost
    debug_file_hold_ = sys::file_hold::take(library_log_file, ignored);
}

bool app_log::is_debug() const {
    std::lock_guard guard(lock_);
    return debug_;
}

bool app_log::has_file() const {
    std::lock_guard guard(lock_);
    return file_ != nullptr;
}

void app_log::write(std::string_view text) {
    std::unique_lock guard(lock_);
    if (debug_) {
        // The library log has its own lock; its debug callback may log again.
        guard.unlock();
        mirn::log({"dialog"}, text);
    } else if (file_ != nullptr) {
        const std::string line = ctime_text() + " : " + mirn::log_line_text(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }
}

void app_log::close() {
    std::lock_guard guard(lock_);
    close_locked();
}

void app_log::close_locked() {
    if (file_ != nullptr || debug_file_hold_) mirn::set_log_file("");
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    debug_file_hold_.reset();
}

}  // namespace qor
