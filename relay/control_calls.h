#pragma once
// The control RPC calls of one connection. A request body is a packet: the
// arguments, then the call number as int. An answer is a packet whose last
// value is an int status: 2 done, 3 done with the results pushed before it,
// 1 an error with its int code before it. Runs on its connection's strand;
// the shared state it touches guards itself.
//
// The desk's side of a session belongs to whoever knows its key: this
// connection may end a session (call 22) only when it created it or its
// stream proved the key; a rejoin (call 21) names a session of the account
// that is logged in, and only associates the connection with it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/packet.h"
#include "relay/connection_log.h"
#include "relay/relay_context.h"

namespace relay {

// The error codes the relay answers with: those the program has messages for.
namespace call_error {
constexpr int bad_request = 1;         // the arguments cannot be read ("protocol")
constexpr int unknown_call = 2;        // ("error")
constexpr int not_allowed = 6;         // ("not allowed")
constexpr int too_many_failures = not_allowed;  // too many failed joins
constexpr int login_failed = 8;        // ("password")
constexpr int no_free_session = 12;    // ("unavailable")
constexpr int login_required = 14;     // ("must login")
constexpr int no_such_session = 16;    // ("no session")
}  // namespace call_error

class control_calls {
public:
    // Delivers one answer body, on the connection's strand.
    using reply_handler = std::function<void(std::string)>;
    // Runs a task on the connection's strand, keeping the connection alive.
    using strand_poster = std::function<void(std::function<void()>)>;

    control_calls(relay_context& context, connection_log& log, strand_poster on_strand);
    ~control_calls();
    control_calls(const control_calls&) = delete;
    control_calls& operator=(const control_calls&) = delete;

    // Answers one request body through `reply`, at once or once the
    // session directory has answered; never throws for bad input.
    void answer(const mirn::packet& request, reply_handler reply);

    // The session this connection created, rejoined or joined, and its side.
    const std::shared_ptr<session>& current_session() const { return session_; }
    side current_side() const { return side_; }
    // This connection is a link from another relay that carries the `which`
    // side's stream of `s`.
    void associate_link(std::shared_ptr<session> s, side which) { associate(std::move(s), which); }
    // Whether the join checks that gave this connection its session still
    // stand: nothing on this connection was refused or failed since.
    bool join_check_fresh() const { return join_check_fresh_; }
    // A handshake of this connection was refused.
    void handshake_refused() { join_check_fresh_ = false; }
    // This connection's stream proved the key of its current session.
    void key_proven() { desk_owned_ = true; }

private:
    void dispatch(int call, mirn::packet& arguments, const reply_handler& reply);
    std::string challenge();
    std::string login(mirn::packet& arguments);
    void create_session(reply_handler reply);
    std::string created(create_result outcome);
    void rejoin(mirn::packet& arguments, reply_handler reply);
    void join(mirn::packet& arguments, reply_handler reply);
    void joined(const lookup_result& lookup, const std::string& key, const std::string& what,
                const reply_handler& reply);
    std::string end_session();
    std::string server_list() const;
    std::string logged(int call, mirn::packet& arguments);
    std::string desk_options(mirn::packet& arguments);
    bool login_needed() const;
    void associate(std::shared_ptr<session> s, side which);
    // Runs `then` on the strand when a join or rejoin may be tried now;
    // otherwise answers the refusal: this address failed too often or, for
    // a join by session number, all addresses together did (counted and
    // logged as `what`), or the directory cannot be asked.
    void unless_join_blocked(const char* what, bool by_number, reply_handler reply,
                             std::function<void()> then);
    // Answers a join or rejoin that `block` refuses.
    void refuse_blocked(const char* what, join_block block, const reply_handler& reply);
    // `handler` wrapped to run on the strand, whatever thread calls it.
    template <class Handler>
    auto on_strand(Handler handler);
    void refuse_join(const std::string& what, const reply_handler& reply);
    std::string directory_unavailable(const std::string& what);
    void log_line(const std::string& text) { log_.line(text); }

    relay_context& context_;
    connection_log& log_;
    const std::string& peer_;
    const strand_poster on_strand_;
    std::string challenge_;
    std::string account_;  // the logged-in account, when there is one
    bool logged_in_ = false;
    int sessions_created_ = 0;
    std::shared_ptr<session> session_;
    side side_ = side::desk;
    // This connection created the current session or proved its key.
    bool desk_owned_ = false;
    bool join_check_fresh_ = false;
};

// Answer bodies.
std::string done_answer();
std::string error_answer(int code);

}  // namespace relay
