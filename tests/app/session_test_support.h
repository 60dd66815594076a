#pragma once
// Helpers of the session tests: a program's folder with its configuration,
// its logs read together, and its notifications.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_test_support.h"
#include "tests/app/notification_socket.h"

namespace qor_test {

// The folder a desk or a client runs in, with a configuration that points
// both roles at `server` plus `extra` lines for each role's section.
class program_folder {
public:
    program_folder(const std::string& label, const std::string& server,
                   const std::string& extra = "")
        : dir_(label) {
        const std::string section_body = "ProxyHost=" + server + "\n" + extra;
        std::ofstream(dir_ / "QORConfiguration.ini")
            << "[QORLanguage]\nlanguage0=English\n[QORClientGlim]\n"
            << section_body << "[QORDeskGlim]\n" << section_body;
    }
    std::string path() const { return dir_.path().string(); }
    std::string file(const std::string& name) const { return dir_ / name; }
    // Everything the program logged: its standard error, its log file and,
    // once debug mode is on, the debug log.
    std::string log() const {
        return read_file(file("stderr.txt")) + read_file(file("logfile.log")) +
               read_file(file("gui_start.out"));
    }
    bool wait_for_log(const std::string& text,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

private:
    scratch_directory dir_;
};

// A notification: the code and the value.
struct notification {
    std::uint32_t code = 0;
    std::uint32_t value = 0;
};

inline std::uint32_t read_u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Waits up to `limit` for a notification with `code`, keeping the others it
// reads on the way in `seen`.
inline bool wait_for_notification(notification_socket& socket, std::uint32_t code,
                                  std::vector<notification>& seen,
                                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    for (const notification& n : seen) {
        if (n.code == code) return true;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<std::uint8_t> bytes = socket.receive();
        if (bytes.size() != 12) continue;
        seen.push_back({read_u32(bytes, 4), read_u32(bytes, 8)});
        if (seen.back().code == code) return true;
    }
    return false;
}

inline std::uint32_t value_of(const std::vector<notification>& seen, std::uint32_t code) {
    for (const notification& n : seen) {
        if (n.code == code) return n.value;
    }
    return 0xFFFFFFFF;
}

// A notification target of this test process: unique per call.
inline std::uint32_t fresh_notification_target() {
    static std::uint32_t counter = 0;
    return static_cast<std::uint32_t>(::getpid()) * 16 + ++counter;
}

}  // namespace qor_test
