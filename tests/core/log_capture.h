#pragma once
// The log lines written while a log_capture lives (the library's debug
// callback), for tests that check what was logged. One at a time.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"

namespace qor_test {

class log_capture {
public:
    log_capture() {
        std::lock_guard guard(lock());
        lines().clear();
        mirn::set_debug_callback(&record);
    }
    ~log_capture() { mirn::set_debug_callback(nullptr); }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    // Whether a line contains every one of `parts`.
    bool has(std::initializer_list<std::string_view> parts) const {
        std::lock_guard guard(lock());
        return std::any_of(lines().begin(), lines().end(), [&](const std::string& line) {
            return std::all_of(parts.begin(), parts.end(), [&](std::string_view part) {
                return line.find(part) != std::string::npos;
            });
        });
    }
    // How many lines contain `part`.
    std::size_t count(const std::string& part) const {
        std::lock_guard guard(lock());
        return static_cast<std::size_t>(
            std::count_if(lines().begin(), lines().end(),
                          [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }
    // Every line, each ended by a line feed.
    std::string all() const {
        std::lock_guard guard(lock());
        std::string text;
        for (const std::string& line : lines()) text += line + "\n";
        return text;
    }

private:
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static void record(const char* line) {
        std::lock_guard guard(lock());
        lines().emplace_back(line);
    }
};

}  // namespace qor_test
