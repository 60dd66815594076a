#pragma once
// qor::control_rpc: the program's control calls to the relay server over the
// multiplexer's RPC link. A call is a packet of its arguments followed by the
// call number; the answer's last value is a status: 2 done, 3 done with the
// results before it, 1 an error whose code precedes it, any other value an
// error code itself. Errors throw control_rpc::exception with the code.

#include <cstdint>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/object.h"
#include "core/packet.h"
#include "rpt/rpc_wrapper.h"

namespace qor {

// What call 11 returns.
struct created_session {
    std::uint16_t number = 0;
    std::uint16_t second = 0;
    std::string id;   // empty when the server gave none
    std::string key;
};

class control_rpc {
public:
    // An error status of the server; `code` selects the message shown.
    class exception {
    public:
        explicit exception(int code) : code_(code) {}
        int code() const { return code_; }

    private:
        int code_;
    };

    // A call that gets no answer within this time fails with code 20005,
    // so a silent server never holds the connection thread for ever.
    static constexpr int call_timeout_seconds = 30;
    // Calls made on the GUI thread wait less: its watchdog must never fire
    // because the server went silent.
    static constexpr int gui_call_timeout_seconds = 5;

    explicit control_rpc(mirn::object<rpcWrapper> link);

    // The results of call `number` with `arguments` (pushed in order), the
    // status already taken off. Link failures throw mirn::exception; an
    // answer that cannot be read throws code 1 ("protocol").
    mirn::packet call(int number, mirn::packet arguments = {},
                      int timeout_seconds = call_timeout_seconds);

    bool login_required();                                         // 10
    std::string challenge();                                       // 8
    void login(const std::string& user, const std::string& digest);  // 9
    created_session create_session();                              // 11
    void rejoin(const std::string& session_id);                    // 21
    void end_session(int timeout_seconds = call_timeout_seconds);  // 22
    void session_ready();                                          // 23
    void proxy_notification(const std::string& text);              // 24
    void desk_transport_options(std::uint16_t tunnel_port, bool use_http, bool use_https);  // 25
    std::vector<std::string> further_servers();                    // 27
    void join(const std::string& number, const std::string& id, const std::string& key);  // 30
    void announce_code(const std::string& code);                   // 31
    void proxy_log(const std::string& command,
                   int timeout_seconds = call_timeout_seconds);      // 13
    void peer_version(const std::string& version,
                      int timeout_seconds = call_timeout_seconds);  // 16
    void language(const std::string& code);                        // 18

    void keep_alive();

private:
    void call_with_text(int number, const std::string& text,
                        int timeout_seconds = call_timeout_seconds);

    const mirn::object<rpcWrapper> link_;
};

// Runs `call`, control calls made for their effect only: an error status or
// a broken link is ignored. Returns whether `call` went through.
template <class Call>
bool ignoring_errors(Call&& call) {
    try {
        call();
        return true;
    } catch (const control_rpc::exception&) {
    } catch (const mirn::exception&) {
    }
    return false;
}

// The readers of answers, exposed for tests and fuzzing. Each throws
// control_rpc::exception with code 1 ("protocol") for an answer it cannot read.
// The answer body of a control call: its results (after the status) or the
// exception of its error status.
mirn::packet control_results(mirn::packet answer);
// The results of call 11.
created_session read_created_session(mirn::packet results);
// A list of strings: the count, then the strings.
std::vector<std::string> read_string_list(mirn::packet results);

}  // namespace qor
