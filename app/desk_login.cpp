/*
 * Logs the desk into the relay by answering its challenge with an MD5 digest of the password
 * followed by the challenge, and prompts the person through the GUI thread when the first try
 * fails. Credentials live in the session state under the library lock. Remembered credentials fill
 * the state only when both fields are empty. run tries once with what is there, then alternates
 * asking and trying until a login passes, the person cancels, or an error other than a refusal
 * ends it.
 */
#include "app/desk_login.h"

#include <memory>

#include "app/control_rpc.h"
#include "app/credential_prompt.h"
#include "app/remembered_credentials.h"
#include "app/session_controller.h"
#include "app/session_texts.h"
#include "core/library_lock.h"
#include "core/md5.h"
#include "ui/language.h"

namespace qor {
namespace {

constexpr int nothing_to_try = 0;
constexpr int password_refused = 8;  // the relay's "wrong user name or password"
constexpr const char* login_kind = "LastConfProxy";

bool has_space(const std::string& text) { return text.find(' ') != std::string::npos; }

}  // namespace

bool desk_login::run(control_rpc& control, bool rejoin) {
    use_remembered_when_none_given();
    // Only code 8 counts as a refusal. refused decides both whether the prompt is shown as a retry
    // and how a cancel ends. Exceptions other than control_rpc::exception leave run at once.
    bool refused = false;
    try {
        attempt(control, rejoin);
        return true;
    } catch (const control_rpc::exception& e) {
        // Anything but a refusal (nothing given, no challenge) goes to the
        // prompt without an error box.
        refused = e.code() == password_refused;
        if (refused) show_refusal(e.code());
    }
    // Ends only through a passed login, a cancel, or a control error other than 8, which is thrown
    // as its message text.
    for (;;) {
        if (!ask(refused)) {
            session_.host().notify_parent(0x8000, 0);
            // After a refusal the person has seen why; cancelling ends quietly.
            if (refused) {
                session_.host().log("the login was cancelled after a refusal: not connecting");
                return false;
            }
            throw language_text("ERROR_E_LOGIN_NEEDED");
        }
        try {
            // Retries pass rejoin as true, so empty fields entered by the person are still sent
            // instead of failing with code 0.
            attempt(control, true);
            return true;
        } catch (const control_rpc::exception& e) {
            if (e.code() != password_refused) throw refusal_text(e.code());
            show_refusal(e.code());
            refused = true;
        }
    }
}

void desk_login::use_remembered_when_none_given() {
    session_state& state = session_.state();
    {
        mirn::library_guard guard;
        // A given user or password, even one alone, keeps the remembered credentials out.
        if (!state.login_user.empty() || !state.login_password.empty()) return;
    }
    // Read without the lock held; only the write-back takes it.
    const remembered_credentials remembered =
        read_remembered_credentials(login_kind, session_.config().server);
    if (!remembered.saved) return;
    session_.host().log("logging in with the remembered credentials of " + session_.config().server);
    mirn::library_guard guard;
    state.login_user = remembered.user;
    state.login_password = remembered.password;
}

void desk_login::attempt(control_rpc& control, bool rejoin) {
    session_state& state = session_.state();
    // The challenge is fetched before the emptiness check, so code 0 is thrown only after the
    // server has been asked.
    const std::string challenge = control.challenge();
    std::string user;
    std::string password;
    {
        mirn::library_guard guard;
        user = state.login_user;
        password = state.login_password;
    }
    if (user.empty() && password.empty() && !rejoin) throw control_rpc::exception(nothing_to_try);
    // The digest covers the password followed by the challenge: password "pw" with challenge "x1"
    // hashes "pwx1".
    control.login(user, xstd::md5_digest(password + challenge));
}

bool desk_login::ask(bool retry) {
    session_state& state = session_.state();
    auto prompt = std::make_shared<credential_prompt>();
    prompt->remember_kind = login_kind;
    prompt->endpoint = session_.config().server;
    prompt->description_key = "CONF_PROXY_AUTH_DESC";
    prompt->title_key = "CONF_PROXY_AUTH_TITLE";
    prompt->retry = retry;
    {
        mirn::library_guard guard;
        prompt->user = state.login_user;
        prompt->password = state.login_password;
    }
    session_.post_request(session_.prompts().add(prompt, "get_conf_proxy_code"));
    // Blocks until the GUI thread answers, or until cancel_all answers with 2, which makes ask
    // return false.
    prompt->answered.wait();
    // Only result 1 stores the entered values; any other button leaves the state as it was.
    if (prompt->result != 1) return false;
    mirn::library_guard guard;
    state.login_user = prompt->user;
    state.login_password = prompt->password;
    return true;
}

void desk_login::show_refusal(int code) {
    const std::string text = refusal_text(code);
    session_.host().log("the relay refused the login: " + text);
    session_.host().message_box(text, session_error_caption, session_error_flags);
}

std::string desk_login::refusal_text(int code) const {
    std::string message = control_error_message(code);
    mirn::library_guard guard;
    const session_state& state = session_.state();
    // A space in either field adds a warning to the message.
    if (has_space(state.login_user) || has_space(state.login_password)) {
        message += language_text("ERROR_E_PASSWORD_SPACE");
    }
    return message;
}

}  // namespace qor
