#pragma once
// The state of one session, shared by the GUI thread, the connection thread
// and the library threads that call the session's sinks. Who may touch each
// field is said next to it.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/control_rpc.h"
#include "core/library_lock.h"
#include "core/object.h"
#include "rpt/downloader.h"
#include "rpt/message_transport.h"
#include "rpt/mux.h"
#include "rpt/safe_channel.h"

namespace qor {

// Session states (`connection_status`).
namespace session_status {
inline constexpr int idle = 0;
inline constexpr int desk_connecting = 1;
inline constexpr int closing = 3;
inline constexpr int connecting = 4;  // client connecting; desk: opening its channel
inline constexpr int waiting = 5;     // desk: waiting for the client
inline constexpr int connected = 6;
inline constexpr int reconnecting = 7;
}  // namespace session_status

// The safe channel's logical channel that carries the requests of one
// side's session to the other's.
inline constexpr int peer_request_channel = -1;

inline bool is_connected_state(int status) { return (status & 0xF) >= session_status::connected; }

using option_map = std::map<std::string, std::string>;

// Which relay session this is: its number, id and key.
struct session_identity {
    int number = -1;
    std::string id;
    std::string key;
};

struct session_state {
    // Written by the GUI thread only; read by any thread.
    std::atomic<int> connection_status{session_status::idle};
    std::atomic<bool> in_connection{false};
    // Refreshed by the sinks on library threads; read by the GUI thread.
    std::atomic<std::uint64_t> last_control_activity{0};
    std::atomic<std::uint64_t> last_peer_activity{0};

    // Guarded by the library lock (mirn::library_guard).
    int session_number = -1;
    std::string session_id;
    std::string session_key;
    std::string code_text;          // the code field: typed by the client, set for the desk
    option_map connection_params;   // for the transport selection
    std::string last_success;       // packed last working method
    std::string peer_version;
    std::string login_user;        // the desk's login, from the command line or the prompt
    std::string login_password;
    std::map<std::string, std::string> session_messages;  // to the server, sent once
    mirn::object<rptSRMux> control_connection;
    std::shared_ptr<control_rpc> control;
    mirn::object<rptMsg> message_channel;
    mirn::object<SRDownloader> downloader;
    mirn::object<rptSafeChannel> peer_channel;

    // The code field, read under the library lock.
    std::string code() const {
        mirn::library_guard guard;
        return code_text;
    }

    // The session's number, id and key, read together under the library lock.
    session_identity identity() const {
        mirn::library_guard guard;
        return {session_number, session_id, session_key};
    }
};

}  // namespace qor
