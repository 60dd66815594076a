#pragma once
// One run of the connection thread: the control connection to the relay,
// the desk's login and session (or the client's join), and the start, or
// restart after a break, of the safe channel to the other side.

#include <string>

#include "app/session_state.h"

namespace qor {

class control_rpc;
class session_controller;

class session_connector {
public:
    explicit session_connector(session_controller& session) : session_(session) {}
    void run();

private:
    // Returns false when the person cancelled the login prompt.
    bool desk_login_and_session(control_rpc& control, bool rejoin);
    void create_session(control_rpc& control);
    void client_join(control_rpc& control);
    void start_peer_channel(control_rpc& control);
    void write_code_file(const std::string& code, const std::string& session_id);

    session_controller& session_;
};

// Sends the message "id" with the session's id and key.
void send_identity(rptMsg& messages, const session_identity& identity);

// Sends the session messages from the command line to the server, once
// (the message channel must exist; errors keep the messages for later).
void send_session_messages(session_controller& session);

}  // namespace qor
