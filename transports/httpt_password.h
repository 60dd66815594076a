#pragma once
// The credentials source of proxy authentication: the application's answer
// to a web proxy that asks for a user name and password.
//
// It also counts, per proxy, how often the credentials it last answered were
// refused. The count outlives the tunnel that saw the refusals: a proxy that
// drops the connection instead of answering, or a tunnel that closes while
// it authenticates, must not reset it, or a wrong stored password would be
// offered again for ever and the person never asked.

#include <map>
#include <mutex>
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

    // Counts one more refusal of `proxy`'s credentials; returns the count.
    int add_refusal(const std::string& proxy);
    int refusals(const std::string& proxy);
    // The proxy accepted credentials, or new ones were asked for with force.
    void clear_refusals(const std::string& proxy);

private:
    std::mutex refusals_lock_;
    std::map<std::string, int> refusals_;  // under refusals_lock_, by proxy
};
