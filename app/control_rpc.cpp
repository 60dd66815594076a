/*
 * Builds each control call as a packet of its arguments with the call number pushed last, sends it
 * over the RPC link, and turns the answer into results or a control_rpc::exception. The named
 * calls differ only in their call number and in what they push or pop. call_with_text covers the
 * calls whose single argument is a string. Every read of an answer goes through take, so a short
 * or malformed answer surfaces as code 1 rather than as a library parse error.
 */
#include "app/control_rpc.h"

#include <utility>

#include "core/packet_errors.h"

namespace qor {
namespace {

// Statuses that an answer carries. protocol_error is the code thrown for an unreadable answer; it
// has the same value as status_error but is used as an error code, not as a status.
constexpr int status_error = 1;
constexpr int status_done = 2;
constexpr int status_result = 3;
constexpr int protocol_error = 1;

// Pops one T and maps a packet parse failure to control_rpc::exception(1), so callers see a single
// exception type for every bad answer.
template <class T>
T take(mirn::packet& results) {
    try {
        return mirn::pop<T>(results);
    } catch (const mirn::packet_parse_e&) {
        throw control_rpc::exception(protocol_error);
    }
}

}  // namespace

// The status is popped first. For status 1 the code is the next value, so an answer holding only 1
// throws code 1 from take. An unknown status, say 7, is thrown as code 7.
mirn::packet control_results(mirn::packet answer) {
    const int status = take<int>(answer);
    if (status == status_done || status == status_result) return answer;
    if (status == status_error) throw control_rpc::exception(take<int>(answer));
    throw control_rpc::exception(status);
}

control_rpc::control_rpc(mirn::object<rpcWrapper> link) : link_(std::move(link)) {}

mirn::packet control_rpc::call(int number, mirn::packet arguments, int timeout_seconds) {
    // The call number is pushed after all arguments. The link's reply goes straight to
    // control_results, so no result is read before the status is checked.
    mirn::push(arguments, number);
    return control_results(link_->call(arguments, nullptr, timeout_seconds));
}

void control_rpc::call_with_text(int number, const std::string& text, int timeout_seconds) {
    mirn::packet arguments;
    mirn::push(arguments, text);
    call(number, std::move(arguments), timeout_seconds);
}

bool control_rpc::login_required() {
    mirn::packet results = call(10);
    return take<bool>(results);
}

std::string control_rpc::challenge() {
    mirn::packet results = call(8);
    return take<std::string>(results);
}

void control_rpc::login(const std::string& user, const std::string& digest) {
    mirn::packet arguments;
    mirn::push(arguments, user);
    mirn::push(arguments, digest);
    call(9, std::move(arguments));
}

created_session read_created_session(mirn::packet results) {
    created_session created;
    take<std::string>(results);  // not used
    created.number = take<std::uint16_t>(results);
    created.second = take<std::uint16_t>(results);
    // id and key are read only when more data follows the two numbers. An answer that ends after
    // them leaves both empty; one with an id but no key throws code 1.
    if (!results.empty()) {
        created.id = take<std::string>(results);
        created.key = take<std::string>(results);
    }
    return created;
}

std::vector<std::string> read_string_list(mirn::packet results) {
    const std::uint32_t count = take<std::uint32_t>(results);
    // Each string takes at least one byte, which bounds a hostile count.
    if (count > results.size()) throw control_rpc::exception(protocol_error);
    // A count of 0 yields an empty list. A count of 3 with only two strings left fails inside take
    // with code 1.
    std::vector<std::string> strings;
    for (std::uint32_t i = 0; i < count; ++i) strings.push_back(take<std::string>(results));
    return strings;
}

created_session control_rpc::create_session() { return read_created_session(call(11)); }

void control_rpc::rejoin(const std::string& session_id) { call_with_text(21, session_id); }
void control_rpc::end_session(int timeout_seconds) { call(22, {}, timeout_seconds); }
void control_rpc::session_ready() { call(23); }
void control_rpc::proxy_notification(const std::string& text) { call_with_text(24, text); }

void control_rpc::desk_transport_options(std::uint16_t tunnel_port, bool use_http,
                                         bool use_https) {
    mirn::packet arguments;
    // A 16-bit zero is always pushed ahead of the tunnel port, so the call carries four values in
    // this fixed order.
    mirn::push(arguments, std::uint16_t{0});
    mirn::push(arguments, tunnel_port);
    mirn::push(arguments, use_http);
    mirn::push(arguments, use_https);
    call(25, std::move(arguments));
}

std::vector<std::string> control_rpc::further_servers() { return read_string_list(call(27)); }

void control_rpc::join(const std::string& number, const std::string& id,
                       const std::string& key) {
    mirn::packet arguments;
    mirn::push(arguments, number);
    mirn::push(arguments, id);
    mirn::push(arguments, key);
    call(30, std::move(arguments));
}

void control_rpc::announce_code(const std::string& code) { call_with_text(31, code); }
void control_rpc::proxy_log(const std::string& command, int timeout_seconds) {
    call_with_text(13, command, timeout_seconds);
}
void control_rpc::peer_version(const std::string& version, int timeout_seconds) {
    call_with_text(16, version, timeout_seconds);
}
void control_rpc::language(const std::string& code) { call_with_text(18, code); }

// Not a numbered call: this bypasses call, so no status is read from any answer.
void control_rpc::keep_alive() { link_->keep_alive(); }

}  // namespace qor
