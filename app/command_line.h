#pragma once
// The program's command line, parsed into a plain record. Parsing is a pure
// function: the arguments and the start actions so far (those of the
// configuration) in, the record with the extended start actions and the log
// lines that explain what was ignored out.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/role.h"
#include "app/start_actions.h"

namespace qor {

struct command_line_options {
    std::vector<std::string> arguments;  // every argument from the second on, in order
    bool debug = false;                  // an argument contains "-debug"
    bool help = false;                   // "--help" or "-h"
    std::string output_file = "code_file.qor";
    bool auto_close = false;
    bool console = false;  // headless: chat typed on standard input, shown on standard output
    int not_silent = 1;
    std::uint32_t notification_thread = 0;  // 0: no notifications
    std::uint32_t notification_message = 1024;
    std::map<std::string, std::string> session_message;
    std::string proxy_notification;
    std::string relay;         // "--relay": replaces the configured server when not empty
    std::string connect_code;  // client
    int touch_pad = 0;         // client
    std::string proxy_user;      // a web proxy's login for the HTTP tunnel
    std::string proxy_password;
    std::string username;      // desk
    std::string password;      // desk
    int get_code = 0;          // desk
    start_action_table start_actions;
    std::vector<std::string> log_lines;  // what was ignored and why, for the program's log
};

// Whether the command line switches the log to debug mode: any argument
// that contains "-debug" (also as part of a longer argument).
bool debug_requested(const std::vector<std::string>& arguments);

// Whether "--help" or "-h" stands among the options (not as an option's value).
bool help_requested(const std::vector<std::string>& arguments);

// The options, one line each, for "--help"; `program` is the name the
// program was started under.
std::string usage_text(const std::string& program);

// `arguments` are the program's arguments from the second on. Options match
// whole arguments exactly; an option that takes a value consumes the next
// argument, whatever it is. Unknown arguments, options without their value,
// unknown presets and options of the other role are ignored with a log line.
// Numbers are read like atoi, clamped to the range of int; a negative
// number wraps into the unsigned fields as the original 32-bit values did.
command_line_options parse_command_line(const std::vector<std::string>& arguments, role r,
                                        start_action_table start_actions);

}  // namespace qor
