#pragma once
// The thread that sends the results of an ended session to the server: it
// opens a control connection with only the message channel, identifies the
// session, sends the end-of-session dialog's result and the chat transcript
// as messages, and closes the program afterwards when asked to.

#include <string>

#include "core/packet.h"
#include "core/thread.h"

namespace qor {

class session_controller;

class results_poster : public mirn::thread {
public:
    results_poster(session_controller& session, std::string dialog_result,
                   mirn::packet transcript, bool auto_close);
    ~results_poster() override;

protected:
    void run() override;

private:
    void post();

    session_controller& session_;
    const std::string dialog_result_;
    const mirn::packet transcript_;
    const bool auto_close_;
};

}  // namespace qor
