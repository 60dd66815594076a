#pragma once
// The credentials source of proxy authentication: the application's answer
// to a web proxy that asks for a user name and password.

#include <string>

class httpt_password {
public:
    virtual ~httpt_password() = default;
    // A user name and password for the proxy `proxy` ("address:port") and
    // the realm it named. `force`: the last ones were refused, so the source
    // must not answer with them again unasked. Throws when the user (or, with
    // no one to ask, the source itself) cancels.
    virtual void httpt_password_event(const std::string& proxy, bool force,
                                      const std::string& realm, std::string& user,
                                      std::string& password) = 0;
};
