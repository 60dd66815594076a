#pragma once
// The process-wide log: one line per call, local time, category and text, to
// the log file (when one is set) and to standard error; optionally echoed to
// a debug callback. Control characters in the text are escaped and a very
// long text is cut, so a call never writes more than one line.

#include <string>
#include <string_view>

namespace mirn {

struct log_category {
    const char* name = "";
    bool serialise = true;  // write the line whole under the log lock
};

void log(const log_category& category, std::string_view text);

// Whether each line is also written to standard error (on at start). A
// program turns it off when standard error is for the person at the terminal.
void set_log_echo(bool on);
bool log_echo();

// The file each line is appended to; empty turns file output off.
void set_log_file(std::string name);
std::string log_file();

// Called with each message (without the time) after it has been written.
using debug_callback = void (*)(const char* message);
void set_debug_callback(debug_callback callback);

// The line prefix: local time as "Sun Dec 09 03:42:11 2007".
std::string log_time_text();

}  // namespace mirn
