#pragma once
// The desk's login to a relay that asks for one. The credentials come from
// the command line, else from those the person chose to remember, else from
// the login prompt. A password the relay refuses is shown to the person in
// an error box and the prompt asks again, until the relay accepts or the
// person cancels.

#include <string>

namespace qor {

class control_rpc;
class session_controller;

class desk_login {
public:
    explicit desk_login(session_controller& session) : session_(session) {}
    // True once logged in; false when the person cancelled the prompt after
    // a refusal (the error was shown). Other failures throw their message.
    bool run(control_rpc& control, bool rejoin);

private:
    // Takes the remembered credentials when none were given.
    void use_remembered_when_none_given();
    // One login with a fresh challenge; throws the relay's refusal.
    void attempt(control_rpc& control, bool rejoin);
    // Asks the person; false when cancelled. `retry`: the last ones were refused.
    bool ask(bool retry);
    // Logs the refusal and shows it in an error box.
    void show_refusal(int code);
    std::string refusal_text(int code) const;

    session_controller& session_;
};

}  // namespace qor
