// make_auth against a web proxy that drops the connection on credentials it
// refuses instead of answering 407: every tunnel ends without a refusal
// answer, so only a count that outlives the tunnel ever leads to a forced
// prompt. Without it the stored wrong password would be sent for ever.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>
#include <vector>

#include "core/exception.h"
#include "rpt/socket.h"
#include "tests/transports/scripted_web_server.h"
#include "transports/proxy_auth.h"

namespace {

using tunnel_test::scripted_web_server;
using tunnel_test::web_request;

// Answers with a stored (wrong) password unless forced; a forced request is
// cancelled, as the prompt without anyone to ask does.
class recording_source : public httpt_password {
public:
    void httpt_password_event(const std::string&, bool force, const std::string&,
                              std::string& user, std::string& password) override {
        forced.push_back(force);
        if (force) throw std::runtime_error("cancelled");
        user = "anna";
        password = "a wrong one";
    }
    std::vector<bool> forced;  // one entry per question, on the test's thread
};

// One tunnel's authentication: a GET through a new proxy_auth.
std::string authenticate_once(const mirn::object<recording_source>& source, std::uint16_t port) {
    const ip_endpoint proxy{0x7F000001, port};
    mirn::proxy_auth auth(source, proxy, 5);
    mirn::object<mirn::socket> connection(
        new mirn::socket(mirn::socket_kind::stream, proxy.address, proxy.port));
    connection->connect(5);
    try {
        auth.make_auth(connection, xstd::http::make_request("GET", "/cgi-bin/qor.cgi?id=1", 1, 1));
    } catch (const mirn::exception& e) {
        return e.full_text();
    }
    return "authenticated";
}

TEST(ProxyRefusals, AProxyThatDropsRefusedCredentialsStillLeadsToAForcedPrompt) {
    scripted_web_server proxy([](const web_request& request, int fd) {
        if (request.credentials) {  // dropped without an answer
            ::shutdown(fd, SHUT_RDWR);
            return false;
        }
        return tunnel_test::write_all(fd, "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                          "Proxy-Authenticate: Basic realm=\"office\"\r\n"
                                          "Content-Length: 0\r\n\r\n");
    });
    mirn::object<recording_source> source(new recording_source);
    std::string last;
    for (int tunnel = 0; tunnel < mirn::proxy_auth::max_refusals + 2; ++tunnel) {
        last = authenticate_once(source, proxy.port());
        EXPECT_NE(last, "authenticated");
    }
    // Three tunnels each sent the stored password once and were dropped;
    // the fourth asks again with force, and the cancel names the refusals.
    // Cancelled, the refused password stays refused: the fifth asks with
    // force again instead of sending it.
    EXPECT_EQ(source->forced, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_NE(last.find("refused the user name and password 3 times, and the password prompt "
                        "was cancelled"),
              std::string::npos)
        << last;
}

}  // namespace
