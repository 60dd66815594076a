#pragma once
// The program's answer to a web proxy that asks the HTTP tunnel for a
// password: the credentials remembered for that proxy (those the user
// entered or confirmed, else the configured TransportProxyUser and
// TransportProxyPassword, else those kept with "Save password" in the
// settings file), or the password prompt. Credentials are kept per
// proxy endpoint, so what one proxy accepted is never offered to another
// unasked. Thread-safe: tunnel threads call it.

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "transports/httpt_password.h"

namespace qor {

class session_controller;

class HTTPTProxyPassword : public httpt_password {
public:
    HTTPTProxyPassword(session_controller& session, std::string user, std::string password);

    // Answers remembered credentials at once unless `force`; otherwise asks
    // through the prompt and waits for its answer. A cancelled prompt throws
    // code 20005 naming "HTTPTProxyPassword::httpt_password_event".
    void httpt_password_event(const std::string& proxy, bool force, const std::string& realm,
                              std::string& user, std::string& password) override;

private:
    session_controller& session_;
    const std::pair<std::string, std::string> configured_;
    std::mutex lock_;  // guards remembered_
    std::map<std::string, std::pair<std::string, std::string>> remembered_;  // by proxy endpoint
};

}  // namespace qor
