#pragma once
// One request of the system HTTP stack run to its final answer: libcurl
// does the proxy's authentication; a final 407 (no credentials yet, or the
// proxy refused them) gets credentials from the login and the request goes
// again. The body of a 200 answer goes to the caller as it arrives; the
// bodies of other answers are dropped. A cancel flag set by another thread
// ends a request within a second.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "transports/curl_easy.h"
#include "transports/curl_proxy_login.h"

namespace mirn {

class curl_exchange {
public:
    // Takes body bytes of a 200 answer; false ends the request.
    using body_function = std::function<bool(std::string_view bytes)>;
    // Called when the head of a 200 answer is complete.
    using head_function = std::function<void()>;

    // Installs its callbacks on `easy`; `login` may be null (a 407 then
    // ends the request), `cancel` may be null.
    curl_exchange(curl_easy& easy, curl_proxy_login* login, const std::atomic<bool>* cancel);

    // Runs the request set up on the handle; returns the final status. A
    // request that fails (no connection, a certificate the trust refuses, a
    // cut connection, a cancel) throws code 20005 naming `function` with
    // libcurl's reason; so does a 407 for which the login has nothing more.
    long run(const char* function, const body_function& body, const head_function& head = {});

    // Body bytes of the last 200 answer.
    std::uint64_t body_bytes() const { return body_bytes_; }
    // The "Server" header of the last answer, "" without one.
    const std::string& server() const { return server_; }

private:
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    void header_line(std::string_view line);

    curl_easy& easy_;
    curl_proxy_login* const login_;
    const std::atomic<bool>* const cancel_;
    const body_function* body_ = nullptr;
    const head_function* head_ = nullptr;
    long status_ = 0;
    bool delivering_ = false;
    std::string challenge_;
    std::string server_;
    std::uint64_t body_bytes_ = 0;
};

}  // namespace mirn
