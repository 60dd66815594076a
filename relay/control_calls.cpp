#include "relay/control_calls.h"

#include <utility>

#include <openssl/crypto.h>

#include "core/clock.h"
#include "core/format.h"
#include "core/log_text.h"
#include "core/md5.h"
#include "core/string_map_packet.h"
#include "relay/secure_random.h"

namespace relay {
namespace {

constexpr int status_error = 1;
constexpr int status_done = 2;
constexpr int status_result = 3;

// 128 bits: a login challenge is never repeated.
constexpr std::size_t challenge_bytes = 16;

bool same_secret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

const char* refusal_text(create_refusal why) {
    switch (why) {
        case create_refusal::no_free_number: return "no free session number";
        case create_refusal::address_limit: return "this address holds too many sessions";
        case create_refusal::account_limit: return "this account holds too many sessions";
        case create_refusal::none: break;
    }
    return "refused";
}

std::string result_answer(mirn::packet results) {
    mirn::push(results, status_result);
    return results;
}

}  // namespace

std::string done_answer() {
    mirn::packet answer;
    mirn::push(answer, status_done);
    return answer;
}

std::string error_answer(int code) {
    mirn::packet answer;
    mirn::push(answer, code);
    mirn::push(answer, status_error);
    return answer;
}

control_calls::control_calls(relay_context& context, connection_log& log)
    : context_(context), log_(log), peer_(log.peer()) {}

control_calls::~control_calls() {
    if (session_) context_.sessions.release(session_, mirn::now_ms());
}

std::string control_calls::answer(const mirn::packet& request) {
    mirn::packet arguments = request;
    try {
        const int call = mirn::pop<int>(arguments);
        return dispatch(call, arguments);
    } catch (const mirn::exception& e) {
        log_line((mirn::format("%1%: unreadable control call: %2%") % peer_ %
                  mirn::loggable(e.full_text())).str());
        return error_answer(call_error::bad_request);
    }
}

std::string control_calls::dispatch(int call, mirn::packet& arguments) {
    switch (call) {
        case 8: return challenge();
        case 9: return login(arguments);
        case 10: {
            mirn::packet result;
            mirn::push(result, login_needed());
            return result_answer(std::move(result));
        }
        case 11: return create_session();
        case 13: case 16: case 18: case 24: case 31: return logged(call, arguments);
        case 21: return rejoin(arguments);
        case 22: return end_session();
        case 23: return done_answer();
        case 25: return desk_options(arguments);
        case 27: return server_list();
        case 29:
            return result_answer(
                context_.plugin_catalog.results(static_cast<std::int64_t>(mirn::now_ms())));
        case 30: return join(arguments);
        default:
            log_line((mirn::format("%1%: unknown control call %2%") % peer_ % call).str());
            return error_answer(call_error::unknown_call);
    }
}

bool control_calls::login_needed() const { return !context_.config.accounts.empty() && !logged_in_; }

std::string control_calls::challenge() {
    challenge_ = random_hex(challenge_bytes);
    mirn::packet result;
    mirn::push(result, challenge_);
    return result_answer(std::move(result));
}

std::string control_calls::login(mirn::packet& arguments) {
    const auto digest = mirn::pop<std::string>(arguments);
    const auto user = mirn::pop<std::string>(arguments);
    // A challenge answers one attempt only.
    const std::string challenge = std::exchange(challenge_, std::string());
    const auto account = context_.config.accounts.find(user);
    if (challenge.empty() || account == context_.config.accounts.end() ||
        !same_secret(xstd::md5_digest(account->second + challenge), digest)) {
        log_line((mirn::format("%1%: login of \"%2%\" failed") % peer_ % mirn::loggable(user)).str());
        return error_answer(call_error::login_failed);
    }
    logged_in_ = true;
    account_ = user;
    log_line((mirn::format("%1%: \"%2%\" logged in") % peer_ % mirn::loggable(user)).str());
    return done_answer();
}

void control_calls::associate(std::shared_ptr<session> s, side which) {
    if (session_ == s) {
        side_ = which;
        return;
    }
    desk_owned_ = false;
    context_.sessions.hold(s);
    if (session_) context_.sessions.release(session_, mirn::now_ms());
    session_ = std::move(s);
    side_ = which;
}

std::string control_calls::create_session() {
    if (login_needed()) return error_answer(call_error::login_required);
    if (sessions_created_ >= context_.config.max_sessions_per_connection) {
        log_line((mirn::format("%1%: session refused: this connection created %2% already") %
                  peer_ % sessions_created_).str());
        return error_answer(call_error::no_free_session);
    }
    auto outcome = context_.sessions.create(mirn::now_ms(), session_owner{peer_, account_});
    if (!outcome.created) {
        log_line((mirn::format("%1%: session refused: %2%") % peer_ % refusal_text(outcome.refusal))
                     .str());
        return error_answer(call_error::no_free_session);
    }
    auto& created = outcome.created;
    ++sessions_created_;
    ++context_.counters.sessions_created;
    log_.line_made_by([&] {
        return (mirn::format("session %1%: created by %2% with number %3%") % created->id % peer_ %
                created->number).str();
    });
    mirn::packet result;
    mirn::push(result, created->key);
    mirn::push(result, created->id);
    mirn::push(result, created->second);
    mirn::push(result, created->number);
    mirn::push(result, std::string());  // the unused first result
    associate(created, side::desk);
    desk_owned_ = true;
    context_.sessions.release(created, mirn::now_ms());  // create() held it once for us
    return result_answer(std::move(result));
}

std::string control_calls::rejoin(mirn::packet& arguments) {
    const auto id = mirn::pop<std::string>(arguments);
    if (login_needed()) return error_answer(call_error::login_required);
    if (join_blocked("rejoin", false)) return error_answer(call_error::too_many_failures);
    auto found = context_.sessions.find_by_id(id);
    // Another account's session is as good as unknown to this one.
    if (!found || found->owner.account != account_) {
        return refuse_join("rejoin of unknown session \"" + mirn::loggable(id) + "\"");
    }
    associate(found, side::desk);
    log_line((mirn::format("session %1%: desk rejoined from %2%") % found->id % peer_).str());
    return done_answer();
}

std::string control_calls::join(mirn::packet& arguments) {
    const auto key = mirn::pop<std::string>(arguments);
    const auto id = mirn::pop<std::string>(arguments);
    const auto number_text = mirn::pop<std::string>(arguments);
    const bool by_key = !id.empty() && !key.empty();
    if (join_blocked("join", !by_key)) return error_answer(call_error::too_many_failures);
    std::shared_ptr<session> found;
    if (by_key) {
        found = context_.sessions.find_by_id(id);
        if (found && !same_secret(found->key, key)) found = nullptr;
    } else if (!number_text.empty() && number_text.size() <= 5 &&
               number_text.find_first_not_of("0123456789") == std::string::npos) {
        found = context_.sessions.find_by_number(std::stoi(number_text));
    }
    if (!found) {
        return refuse_join("join of unknown session \"" + mirn::loggable(number_text + id) + "\"");
    }
    associate(found, side::client);
    log_line((mirn::format("session %1%: client joined from %2%") % found->id % peer_).str());
    return done_answer();
}

bool control_calls::join_blocked(const char* what, bool by_number) {
    const auto block = context_.join_blocked(peer_, by_number, mirn::now_ms());
    if (block == relay_context::join_block::none) return false;
    ++context_.counters.failed_joins;
    log_line((mirn::format("%1%: %2% refused, too many failed joins %3%") % peer_ % what %
              (block == relay_context::join_block::address ? "from this address"
                                                           : "from all addresses"))
                 .str());
    return true;
}

std::string control_calls::refuse_join(const std::string& what) {
    const std::string begun = context_.failed_join(peer_, mirn::now_ms());
    log_line((mirn::format("%1%: %2% failed%3%") % peer_ % what % begun).str());
    return error_answer(call_error::no_such_session);
}

std::string control_calls::end_session() {
    if (!session_ || side_ != side::desk) return done_answer();
    if (!desk_owned_) {
        log_line((mirn::format("session %1%: end refused to %2%, which did not prove the key") %
                  session_->id % peer_).str());
        return error_answer(call_error::not_allowed);
    }
    log_line((mirn::format("session %1%: ended by %2%") % session_->id % peer_).str());
    context_.sessions.retire(session_);
    return done_answer();
}

std::string control_calls::server_list() const {
    // Elements first, in reverse so that the receiver pops them in order, then the count.
    mirn::packet result;
    const auto& servers = context_.config.servers;
    for (auto it = servers.rbegin(); it != servers.rend(); ++it) mirn::push(result, *it);
    mirn::push(result, static_cast<std::uint32_t>(servers.size()));
    return result_answer(std::move(result));
}

std::string control_calls::logged(int call, mirn::packet& arguments) {
    const auto text = mirn::pop<std::string>(arguments);
    log_line((mirn::format("%1%: call %2% \"%3%\"") % peer_ % call % mirn::loggable(text)).str());
    return done_answer();
}

std::string control_calls::desk_options(mirn::packet& arguments) {
    const bool use_https = mirn::pop<bool>(arguments);
    const bool use_http = mirn::pop<bool>(arguments);
    const auto tunnel_port = mirn::pop<std::uint16_t>(arguments);
    mirn::pop<std::uint16_t>(arguments);
    // The tunnel port is the desk's own setting, not a port of this relay.
    log_line((mirn::format("%1%: desk transports: the desk's tunnel port setting %2%, HTTP %3%, "
                           "HTTPS %4%") %
              peer_ % tunnel_port % use_http % use_https).str());
    return done_answer();
}

}  // namespace relay
