#pragma once
// A real web proxy as a child process for end-to-end tests: squid (with
// Basic, Digest or NTLM authentication through its own helpers, or none) or
// tinyproxy, on a free loopback port, with a configuration, logs and pid
// file in a scratch folder, no cache, started in the foreground and found
// ready by its log line. restart() stops it and starts it again on the same
// port; the destructor stops it (SIGTERM, SIGKILL only when it stays).

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "tests/core/util_test_support.h"

namespace qor_test {

enum class proxy_program { squid, tinyproxy };
enum class proxy_auth { none, basic, digest, ntlm };

class web_proxy {
public:
    // `user` and `password` are the one account of an authenticating squid.
    explicit web_proxy(proxy_program program, proxy_auth auth = proxy_auth::none,
                       const std::string& user = "", const std::string& password = "");
    ~web_proxy();
    web_proxy(const web_proxy&) = delete;
    web_proxy& operator=(const web_proxy&) = delete;

    std::uint16_t port() const { return port_; }
    void restart();
    // squid's access log (one line per request, naming the user).
    std::string access_log() const;
    // Waits a while for `text` in the access log.
    bool wait_for_access(const std::string& text) const;
    // Everything the proxy logged about itself.
    std::string diagnostics() const;

private:
    void write_configuration(proxy_auth auth, const std::string& user,
                             const std::string& password);
    void start();
    void stop();
    std::string log_file() const;

    const proxy_program program_;
    scratch_directory folder_{"web_proxy"};
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace qor_test
