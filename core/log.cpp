#include "core/log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/log_text.h"
#include "core/xfile.h"

namespace mirn {
namespace {

struct log_state {
    std::mutex lock;               // serialises whole lines
    std::mutex file_name_lock;     // guards file_name
    std::string file_name;
    std::atomic<debug_callback> callback{nullptr};
    std::atomic<bool> echo{true};
};

// Never destroyed, so threads can still log while the process exits.
log_state& state() {
    static auto* s = new log_state;
    return *s;
}

// Failures are ignored: the line still reaches standard error.
void append_to_file(const std::string& name, const std::string& line) {
    if (name.empty()) return;
    xfile file(name, xfile::mode_append, false);
    file.write_line(line);
}

}  // namespace

std::string log_time_text() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char buf[64];
    if (!localtime_r(&now, &local) ||
        std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &local) == 0) {
        return "N";
    }
    return buf;
}

void log(const log_category& category, std::string_view text) {
    std::string message;
    if (category.name && *category.name) {
        message = category.name;
        message += ": ";
    }
    // One call is one line: no text can forge a line or drive the terminal
    // that shows the log.
    message += log_line_text(text);

    const std::string line = log_time_text() + " " + message;
    log_state& s = state();
    std::string file_name = log_file();
    {
        std::unique_lock<std::mutex> whole_line(s.lock, std::defer_lock);
        if (category.serialise) whole_line.lock();
        append_to_file(file_name, line);
        if (s.echo.load()) {
            std::string err_line = line + "\n";
            std::fwrite(err_line.data(), 1, err_line.size(), stderr);
        }
    }
    if (debug_callback cb = s.callback.load()) cb(message.c_str());
}

void set_log_echo(bool on) { state().echo.store(on); }

bool log_echo() { return state().echo.load(); }

void set_log_file(std::string name) {
    log_state& s = state();
    std::lock_guard guard(s.file_name_lock);
    s.file_name = std::move(name);
}

std::string log_file() {
    log_state& s = state();
    std::lock_guard guard(s.file_name_lock);
    return s.file_name;
}

void set_debug_callback(debug_callback callback) { state().callback.store(callback); }

}  // namespace mirn
