/*
 * Runs on its own thread. run calls post, turns any exception into a failure text that is logged
 * and shown in a box, and can close the program afterwards. post opens the control link, sends the
 * identity, the software type, the dialog result and the transcript, and releases the link on both
 * the normal and the failing path.
 */
#include "app/results_poster.h"

#include <chrono>
#include <thread>
#include <utility>

#include "app/control_link.h"
#include "app/session_connector.h"
#include "app/session_controller.h"
#include "app/session_texts.h"
#include "rpt/message_transport.h"

namespace qor {

results_poster::results_poster(session_controller& session, std::string dialog_result,
                               mirn::packet transcript, bool auto_close)
    : mirn::thread(false, "results"),
      session_(session),
      dialog_result_(std::move(dialog_result)),
      transcript_(std::move(transcript)),
      auto_close_(auto_close) {}

results_poster::~results_poster() { synchronize(); }

void results_poster::run() {
    session_host& host = session_.host();
    host.log("posting results");
    std::string failure;
    try {
        post();
    } catch (...) {
        // Every exception type ends up with the same start-error text, so the original cause is
        // not logged.
        failure = failure_message("ERROR_E_START");
    }
    if (failure.empty()) {
        host.log("done posting results");
    } else {
        host.log(failure);
        host.message_box(failure, session_error_caption, session_error_flags);
    }
    // The close is posted whether or not posting failed, after a half-second pause.
    if (auto_close_) {
        host.log("auto close");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        host.post_close();
    }
}

void results_poster::post() {
    const control_link link = establish_mux_channels(session_, true);
    try {
        send_identity(*link.messages, session_.state().identity());
        mirn::packet software;
        mirn::push(software, std::string(session_.is_client() ? "client" : "desk"));
        link.messages->send("software_type", software);
        // An empty result or transcript is not sent, so the server may receive only the identity
        // and the software type.
        if (!dialog_result_.empty()) {
            mirn::packet result;
            mirn::push(result, dialog_result_);
            link.messages->send("message", result);
        }
        if (!transcript_.empty()) link.messages->send("message", transcript_);
    } catch (...) {
        // The link is released before rethrowing, so the connection does not outlive a failed
        // send; run then reports the error.
        release_control_link(session_.state(), link);
        throw;
    }
    // The connection served only these messages.
    release_control_link(session_.state(), link);
}

}  // namespace qor
