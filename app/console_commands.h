#pragma once
// The commands a person types on the console front-end: a line that begins
// with "/" is a command, any other line is chat. Pure: reading only.

#include <string>
#include <string_view>

namespace qor {

struct console_command {
    enum class kind {
        chat,     // not a command: the line is chat ("//" sends one "/")
        send,     // "/send PATH": a file or folder to the other side
        help,     // "/help"
        unknown,  // any other "/" line, or "/send" without a path
    };
    kind what = kind::chat;
    std::string argument;  // chat: the text; send: the path; unknown: the line
};

console_command read_console_command(std::string_view line);

// What "/help" (and an unknown command) prints.
inline constexpr const char* console_help_text =
    "commands: /send PATH (a file or folder to the other side), /help; "
    "any other line is chat (start it with // to send a line that begins with /)";

}  // namespace qor
