/*
 * Runs one session_connector on the controller on its own thread, then reports
 * connection_thread_ended to the controller from that thread.
 */
#include "app/connection_thread.h"

#include "app/session_connector.h"
#include "app/session_controller.h"

namespace qor {

connection_thread::connection_thread(session_controller& session)
    : mirn::thread(false, "connection"), session_(session) {}

connection_thread::~connection_thread() { synchronize(); }

void connection_thread::run() {
    session_connector(session_).run();
    session_.connection_thread_ended();
}

}  // namespace qor
