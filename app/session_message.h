#pragma once
// Session messages: string maps that the desk sends the client (the session
// id and key) and that the server sends either side (notices, the end of the
// session, dialogs). Reading one is pure; the session acts on the result.

#include <optional>
#include <string>

namespace qor {

struct session_message {
    enum class kind {
        identity,       // the session's id and key, for the client's rejoin
        client_dialog,  // a dialog for the client ("desk_dialog" or "client_dialog")
        end_dialog,     // the end-of-session dialog's markup
        notice,         // a text to show, and perhaps the end of the session
        nothing,        // a map without anything this side shows
    };
    kind what = kind::nothing;
    std::string id;               // identity
    std::string key;              // identity
    std::string dialog;           // end_dialog
    bool for_client = false;      // client_dialog: the map names "client_dialog"
    std::string text;             // notice, line ends as markup breaks
    std::string chat_line;        // notice: the chat line, empty when none
    bool message_box = false;     // notice: also shown in a message box
    bool ends_session = false;    // notice: "disconnect" is 0 (or no number)
};

// The message `request` carries, or none when it is no string-map packet.
std::optional<session_message> read_session_message(const std::string& request);

}  // namespace qor
