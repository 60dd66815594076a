/*
 * Answers one connection's control calls. answer pops the call number from the request and
 * dispatch routes it to a handler; each reply is a packet whose last value is a status (result,
 * done or error). The object keeps per-connection state: the pending login challenge, whether and
 * as whom the connection logged in, the session it holds and from which side, and how many
 * sessions it created. Calls that ask the session directory complete asynchronously; on_strand
 * reposts each completion onto the connection's strand, which then sends the reply.
 */
#include "relay/control_calls.h"

#include <utility>

#include <openssl/crypto.h>

#include "core/clock.h"
#include "core/format.h"
#include "core/log_text.h"
#include "core/md5.h"
#include "core/string_map_packet.h"
#include "relay/secure_random.h"
#include "rpt/session_request.h"

namespace relay {
namespace {

// The status is pushed last, so it is the first value a receiver pops; results or an error code
// lie below it.
constexpr int status_error = 1;
constexpr int status_done = 2;
constexpr int status_result = 3;

// 128 bits: a login challenge is never repeated.
constexpr std::size_t challenge_bytes = 16;

bool same_secret(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the timing does not reveal
    // how much of a digest matched. Lengths are compared first because it needs equal sizes.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

const char* refusal_text(create_refusal why) {
    switch (why) {
        case create_refusal::no_free_number: return "no free session number";
        case create_refusal::address_limit: return "this address holds too many sessions";
        case create_refusal::account_limit: return "this account holds too many sessions";
        case create_refusal::directory_unavailable:
            return "the session directory cannot be reached: new sessions are refused until it "
                   "is back";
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

control_calls::control_calls(relay_context& context, connection_log& log,
                             strand_poster on_strand)
    : context_(context), log_(log), peer_(log.peer()), on_strand_(std::move(on_strand)) {}

template <class Handler>
auto control_calls::on_strand(Handler handler) {
    // Wraps a completion handler so that the results the directory passes are moved into a task
    // posted through on_strand_. The handler then runs on the connection's strand, not where the
    // completion was called.
    return [post = on_strand_, handler = std::move(handler)](auto... results) {
        post([handler, ... results = std::move(results)]() mutable {
            handler(std::move(results)...);
        });
    };
}

control_calls::~control_calls() {
    // Releases the hold taken in associate on the session this connection still names.
    if (session_) context_.sessions.release(session_, mirn::now_ms());
}

void control_calls::answer(const mirn::packet& request, reply_handler reply) {
    // The request is copied because popping consumes the packet.
    mirn::packet arguments = request;
    try {
        const int call = mirn::pop<int>(arguments);
        dispatch(call, arguments, reply);
    } catch (const mirn::exception& e) {
        log_line((mirn::format("%1%: unreadable control call: %2%") % peer_ %
                  mirn::loggable(e.full_text())).str());
        reply(error_answer(call_error::bad_request));
    }
}

void control_calls::dispatch(int call, mirn::packet& arguments, const reply_handler& reply) {
    // Calls 13, 16, 18, 24 and 31 only log their text, and call 23 is answered done at once. Calls
    // 11, 21 and 30 reply later, from a directory completion.
    switch (call) {
        case 8: return reply(challenge());
        case 9: return reply(login(arguments));
        case 10: {
            mirn::packet result;
            mirn::push(result, login_needed());
            return reply(result_answer(std::move(result)));
        }
        case 11: return create_session(reply);
        case 13: case 16: case 18: case 24: case 31: return reply(logged(call, arguments));
        case 21: return rejoin(arguments, reply);
        case 22: return reply(end_session());
        case 23: return reply(done_answer());
        case 25: return reply(desk_options(arguments));
        case 27: return reply(server_list());
        case 29:
            return reply(result_answer(
                context_.plugin_catalog.results(static_cast<std::int64_t>(mirn::now_ms()))));
        case 30: return join(arguments, reply);
        default:
            log_line((mirn::format("%1%: unknown control call %2%") % peer_ % call).str());
            return reply(error_answer(call_error::unknown_call));
    }
}

// Login is required only when accounts are configured; with none, every call works without it.
bool control_calls::login_needed() const { return !context_.config.accounts.empty() && !logged_in_; }

std::string control_calls::challenge() {
    // A fresh random challenge replaces any earlier one, so only the latest challenge can be
    // answered.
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
    // The client proves the account's secret by sending the MD5 of the secret followed by the
    // challenge. An empty challenge (none asked for, or already spent) fails before the account is
    // looked up.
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
    // Associating again with the same session only changes the side, and keeps the hold and the
    // desk ownership.
    join_check_fresh_ = true;
    if (session_ == s) {
        side_ = which;
        return;
    }
    // Desk ownership belonged to the previous session, so it is cleared here; created() sets it
    // again for a new session. The new session is held before the old one is released.
    desk_owned_ = false;
    context_.sessions.hold(s);
    if (session_) context_.sessions.release(session_, mirn::now_ms());
    session_ = std::move(s);
    side_ = which;
}

void control_calls::create_session(reply_handler reply) {
    if (login_needed()) return reply(error_answer(call_error::login_required));
    // sessions_created_ rises only in created(), so refused attempts do not use up the
    // per-connection cap.
    if (sessions_created_ >= context_.config.max_sessions_per_connection) {
        log_line((mirn::format("%1%: session refused: this connection created %2% already") %
                  peer_ % sessions_created_).str());
        return reply(error_answer(call_error::no_free_session));
    }
    context_.directory->create(
        mirn::now_ms(), session_owner{peer_, account_},
        on_strand([this, reply](create_result outcome) { reply(created(std::move(outcome))); }));
}

std::string control_calls::created(create_result outcome) {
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
    // Results are pushed in the reverse of the order a receiver pops them: the empty string comes
    // out first, then number, second, id and key.
    mirn::push(result, created->key);
    mirn::push(result, created->id);
    mirn::push(result, created->second);
    mirn::push(result, created->number);
    mirn::push(result, std::string());  // the unused first result
    // associate takes this connection's own hold, and the hold that create() took for this call is
    // released right after, which leaves one hold.
    associate(created, side::desk);
    // desk_owned_ is set only here, after associate cleared it, so only the connection that
    // created a session may end it from the desk side.
    desk_owned_ = true;
    context_.sessions.release(created, mirn::now_ms());  // create() held it once for us
    return result_answer(std::move(result));
}

void control_calls::rejoin(mirn::packet& arguments, reply_handler reply) {
    // The id is popped before the login check, so a malformed request is answered bad_request even
    // when login is needed.
    const auto id = mirn::pop<std::string>(arguments);
    if (login_needed()) return reply(error_answer(call_error::login_required));
    // A rejoin first asks the directory whether this peer is blocked from joining, passing false
    // for by-number. Only then is the session looked up by id.
    unless_join_blocked("rejoin", false, reply, [this, id, reply] {
        context_.directory->find_by_id(id, on_strand([this, id, reply](lookup_result lookup) {
            const std::string what = "rejoin of unknown session \"" + mirn::loggable(id) + "\"";
            if (lookup.unavailable) return reply(directory_unavailable("rejoin"));
            // Another account's session is as good as unknown to this one.
            if (!lookup.found || lookup.found->owner.account != account_) {
                return refuse_join(what, reply);
            }
            associate(lookup.found, side::desk);
            log_line((mirn::format("session %1%: desk rejoined from %2%") % lookup.found->id %
                      peer_).str());
            reply(done_answer());
        }));
    });
}

void control_calls::join(mirn::packet& arguments, reply_handler reply) {
    const auto key = mirn::pop<std::string>(arguments);
    const auto id = mirn::pop<std::string>(arguments);
    const auto number_text = mirn::pop<std::string>(arguments);
    // With both key and id given, the session is found by id and -1 is passed as the number.
    // Otherwise the number text must be 1 to 5 digits, which stoi converts without overflow.
    const bool by_key = !id.empty() && !key.empty();
    const std::string what = "join of unknown session \"" + mirn::loggable(number_text + id) + "\"";
    const bool number_valid = !number_text.empty() && number_text.size() <= 5 &&
                              number_text.find_first_not_of("0123456789") == std::string::npos;
    if (!by_key && !number_valid) {
        // An unusable number still goes through the block check and is then counted as a failed
        // join, like a wrong number.
        return unless_join_blocked("join", true, reply, [=, this] { refuse_join(what, reply); });
    }
    // The join check and the lookup in one question to the directory.
    context_.directory->find_for_join(
        peer_, by_key ? -1 : std::stoi(number_text), id, mirn::now_ms(),
        on_strand([this, key, what, reply](join_block block, lookup_result lookup) {
            if (block != join_block::none) return refuse_blocked("join", block, reply);
            joined(lookup, key, what, reply);
        }));
}

void control_calls::joined(const lookup_result& lookup, const std::string& key,
                           const std::string& what, const reply_handler& reply) {
    if (lookup.unavailable) return reply(directory_unavailable("join"));
    // Without a key, finding the session is enough. Any key sent, even in a join by number, must
    // match the stored digest.
    const auto& found = lookup.found;
    // The directory keeps the key's digest only: a key is proven by it.
    if (!found || (!key.empty() && !same_secret(found->key_digest, mirn::session_key_digest(key)))) {
        return refuse_join(what, reply);
    }
    associate(found, side::client);
    log_line((mirn::format("session %1%: client joined from %2%") % found->id % peer_).str());
    reply(done_answer());
}

void control_calls::unless_join_blocked(const char* what, bool by_number, reply_handler reply,
                                        std::function<void()> then) {
    context_.directory->join_blocked(
        peer_, by_number, mirn::now_ms(),
        on_strand([this, what, reply, then](join_block block) {
            if (block == join_block::none) return then();
            refuse_blocked(what, block, reply);
        }));
}

void control_calls::refuse_blocked(const char* what, join_block block, const reply_handler& reply) {
    join_check_fresh_ = false;
    // An unreachable directory is not counted as a failed join.
    if (block == join_block::unavailable) return reply(directory_unavailable(what));
    ++context_.counters.failed_joins;
    log_line((mirn::format("%1%: %2% refused, too many failed joins %3%") % peer_ % what %
              (block == join_block::address ? "from this address" : "from all addresses"))
                 .str());
    reply(error_answer(call_error::too_many_failures));
}

void control_calls::refuse_join(const std::string& what, const reply_handler& reply) {
    join_check_fresh_ = false;
    ++context_.counters.failed_joins;
    // Answered once counted: the next join, at any relay, sees this failure.
    context_.directory->failed_join(
        peer_, mirn::now_ms(),
        on_strand([this, reply, text = peer_ + ": " + what + " failed"](std::string begun) {
            log_line(text + begun);
            reply(error_answer(call_error::no_such_session));
        }));
}

std::string control_calls::directory_unavailable(const std::string& what) {
    log_line((mirn::format("%1%: %2% refused: the session directory (%3%) cannot be reached") %
              peer_ % what % context_.directory->description()).str());
    // A client sees an unreachable directory as no_free_session.
    return error_answer(call_error::no_free_session);
}

std::string control_calls::end_session() {
    // End is a no-op answered done when this connection holds no session or holds it as the
    // client.
    if (!session_ || side_ != side::desk) return done_answer();
    if (!desk_owned_) {
        log_line((mirn::format("session %1%: end refused to %2%, which did not prove the key") %
                  session_->id % peer_).str());
        return error_answer(call_error::not_allowed);
    }
    log_line((mirn::format("session %1%: ended by %2%") % session_->id % peer_).str());
    // retire only goes to the directory; this connection's hold on session_ stays until another
    // associate or destruction.
    context_.directory->retire(session_);
    return done_answer();
}

std::string control_calls::server_list() const {
    // Elements first, in reverse so that the receiver pops them in order, then the count.
    mirn::packet result;
    const auto& servers = context_.config.servers;
    // For servers {a, b} the packet gets b, then a, then the count 2, then the status.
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
    // The fourth value is popped only to consume it; it is not used.
    mirn::pop<std::uint16_t>(arguments);
    // The tunnel port is the desk's own setting, not a port of this relay.
    log_line((mirn::format("%1%: desk transports: the desk's tunnel port setting %2%, HTTP %3%, "
                           "HTTPS %4%") %
              peer_ % tunnel_port % use_http % use_https).str());
    return done_answer();
}

}  // namespace relay
