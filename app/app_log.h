#pragma once
// The program's own log. In normal mode each line is "<ctime> : <text>" in
// the configured file, flushed at once, and the library log writes its lines
// to the same file; in debug mode each line goes to the library log under the
// category "dialog" (its file and, when it echoes, standard error). Before
// either is set up nothing is written. Any thread may write.
//
// The file in use is held (platform/sys/file_hold.h) until the log closes, so
// another program started in the same folder neither renames nor deletes it.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/sys/file_hold.h"

namespace qor {

// The name an old log file is renamed to: the tick count in upper-case
// hexadecimal, "_" and the file's name, in the file's own folder
// ("logs/app.log" and 0x1A2B give "logs/1A2B_app.log").
std::string rotated_log_name(const std::string& name, std::uint32_t tick);

class app_log {
public:
    app_log() = default;
    ~app_log();
    app_log(const app_log&) = delete;
    app_log& operator=(const app_log&) = delete;

    // Normal mode: closes the open file, renames an existing file `name` to
    // its rotated name so that the log of a run that ended abnormally
    // survives, and opens `name` for appending. A file that another live
    // program holds is not renamed; as after a failed rename, the new lines
    // are appended to it. A failed open leaves the log without a file.
    // Returns whether the file is open.
    bool open_rotated(const std::string& name, std::uint32_t tick);

    // Debug mode: closes the normal file and sets (and holds) the library
    // log's file.
    void switch_to_debug(const std::string& library_log_file);

    bool is_debug() const;
    bool has_file() const;
    void write(std::string_view text);
    // Closes the file, releases the hold and stops the library log's file
    // output, so that the file can be deleted and is not written again.
    void close();

private:
    void close_locked();

    mutable std::mutex lock_;   // guards the fields below
    std::FILE* file_ = nullptr;
    std::unique_ptr<sys::file_hold> debug_file_hold_;
    bool debug_ = false;
};

}  // namespace qor
