#pragma once
// The proxy variables that the programs a test starts inherit: for the life
// of the scope exactly the ones given (none by default), whatever the test
// was started with; all unset afterwards.

#include <stdlib.h>

#include <string>

namespace qor_test {

class proxy_environment {
public:
    explicit proxy_environment(const std::string& http_proxy = "", const std::string& https_proxy = "") {
        clear();
        if (!http_proxy.empty()) ::setenv("http_proxy", http_proxy.c_str(), 1);
        if (!https_proxy.empty()) ::setenv("https_proxy", https_proxy.c_str(), 1);
    }
    ~proxy_environment() { clear(); }
    proxy_environment(const proxy_environment&) = delete;
    proxy_environment& operator=(const proxy_environment&) = delete;

private:
    static void clear() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy",
                                 "NO_PROXY"}) {
            ::unsetenv(name);
        }
    }
};

}  // namespace qor_test
