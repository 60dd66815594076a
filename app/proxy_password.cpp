/*
 * Supplies the HTTP tunnel with credentials for a proxy. It looks first in remembered_ for this
 * proxy, else takes the configured pair. When both are empty it reads credentials kept under
 * "LastHTTPProxy". A full user and password answer at once unless force is set. Otherwise a
 * credential_prompt is posted through the session and the tunnel thread blocks until it is
 * answered. Accepted answers are stored per proxy under lock_.
 */
#include "app/proxy_password.h"

#include <memory>

#include "app/credential_prompt.h"
#include "app/remembered_credentials.h"
#include "app/session_controller.h"
#include "core/exception.h"

namespace qor {
namespace {

// The kind under which kept credentials are read back and under which the prompt offers to
// remember them.
constexpr const char* proxy_login_kind = "LastHTTPProxy";

}  // namespace

HTTPTProxyPassword::HTTPTProxyPassword(session_controller& session, std::string user,
                                       std::string password)
    : session_(session), configured_(std::move(user), std::move(password)) {}

void HTTPTProxyPassword::httpt_password_event(const std::string& proxy, bool force,
                                              const std::string& /*realm*/, std::string& user,
                                              std::string& password) {
    std::pair<std::string, std::string> known;
    {
        // The lock covers only the map read, so other tunnel threads are not blocked while the
        // settings are read or a person answers.
        std::lock_guard guard(lock_);
        const auto found = remembered_.find(proxy);
        known = found == remembered_.end() ? configured_ : found->second;
    }
    // Nothing configured or entered yet: what the person chose to keep for
    // this proxy in an earlier run.
    if (known.first.empty() && known.second.empty()) {
        const remembered_credentials kept = read_remembered_credentials(proxy_login_kind, proxy);
        if (kept.saved) {
            session_.host().log("using the remembered credentials of the web proxy " + proxy);
            known = {kept.user, kept.password};
        }
    }
    // If either the user or the password is empty, the prompt opens even without force, prefilled
    // with what is known.
    if (!force && !known.first.empty() && !known.second.empty()) {
        user = known.first;
        password = known.second;
        return;
    }
    auto prompt = std::make_shared<credential_prompt>();
    prompt->remember_kind = proxy_login_kind;
    prompt->endpoint = proxy;
    prompt->description_key = "WEB_PROXY_AUTH_DESC";
    prompt->title_key = "WEB_PROXY_AUTH_TITLE";
    prompt->user = known.first;
    prompt->password = known.second;
    prompt->retry = force;
    // The prompt is shared, so it stays alive both for the GUI side that answers it and for this
    // waiting thread.
    session_.post_request(session_.prompts().add(prompt, "get_httpt_proxy_code"));
    prompt->answered.wait();
    // Any result other than 1 throws 20005, and nothing is remembered.
    if (prompt->result != 1) {
        throw mirn::exception("HTTPTProxyPassword::httpt_password_event", 20005, nullptr,
                              {"QORDialogStreams", 260, "HTTPTProxyPassword::httpt_password_event"});
    }
    std::lock_guard guard(lock_);
    // This overwrites the proxy's earlier entry, so the next call without force answers at once.
    remembered_[proxy] = {prompt->user, prompt->password};
    user = prompt->user;
    password = prompt->password;
}

}  // namespace qor
