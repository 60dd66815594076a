#pragma once
// The operator's commands on the admin port, one per line. Pure: no sockets.
// A session is named by its number or by its id as the log shows it
// ("7247:1": the number, a colon and a second number).
//
//   message <session> desk|client <text>
//       calls that side of the session with <text> on its RPC link
//   session <session> desk|client <key>=<value>&<key>=<value>...
//       calls that side with a session message: the string map of the pairs
//       (form-encoded: "+" is a space, "%0a" a line feed)
//   end <session>
//       tells both sides that the server ends the session, and ends it

#include <map>
#include <string>
#include <string_view>

#include "relay/stream_end.h"

namespace relay {

enum class admin_verb { message, session_message, end };

struct admin_command {
    admin_verb verb = admin_verb::message;
    int session_number = 0;
    std::string session_id;  // the id when the session was named by it, else empty
    side to = side::desk;
    std::string text;                          // message
    std::map<std::string, std::string> pairs;  // session_message
};

// Reads one line (without its line feed; a trailing carriage return is
// dropped). A line that is no command throws std::invalid_argument saying
// what is wrong.
admin_command parse_admin_command(std::string_view line);

}  // namespace relay
