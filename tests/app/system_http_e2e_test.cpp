// Sessions between the real programs through the real relay over the system
// HTTP stack ("wininet-http", "wininet-https") for a person whose direct
// TCP to the relay is blocked: straight to the relay's web port 80, through
// squid with a password that the environment's http_proxy names, and to the
// relay's TLS port 443 with a certificate of the test authority; and the
// network's WPAD script looked for only by a program configured for it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/core/fixed_port_lock.h"
#include "tests/core/scoped_environment_variable.h"
#include "tests/app/loopback_listener.h"
#include "tests/app/proxy_environment.h"
#include "tests/app/session_pair.h"
#include "tests/app/tcp_forwarder.h"
#include "tests/app/web_proxy.h"
#include "tests/relay/relay_tls_files.h"
#include "tests/transports/scripted_web_server.h"

namespace {

using qor_test::chat_both_ways;
using qor_test::program_folder;
using qor_test::proxy_environment;
using qor_test::proxy_auth;
using qor_test::proxy_program;
using qor_test::session_pair;
using qor_test::web_proxy;
using relay_test::relay_process;

// The system HTTP transport reaches the relay on the standard web port. Each test therefore holds
// a fixed-port lock on 80 (443 for HTTPS) while a forwarder or the relay listens there, which
// keeps tests needing the same port from overlapping.
constexpr std::uint16_t web_port = 80;

// SIGTERM to the desk ends the session. The desk and then the client, which was started with
// --auto-close, are both expected to exit cleanly, and the pair's diagnostics are shown on
// failure.
void end_session(session_pair& pair) {
    ::kill(pair.desk().pid(), SIGTERM);
    EXPECT_TRUE(qor_test::exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(qor_test::exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
}

std::string method_line(const char* kind, std::uint16_t port, std::uint16_t server_port) {
    return std::string(kind) + " tunnel to 127.0.0.1:" + std::to_string(port) + "->" +
           std::to_string(server_port);
}

TEST(SystemHttpEndToEnd, ASessionOverTheSystemHttpStackStraightToTheRelaysWebPort) {
    const qor_test::fixed_port_lock port_80(web_port);
    const proxy_environment no_proxy;
    relay_process relay;
    // The relay's plain port answers the tunnel; port 80 leads to it.
    qor_test::tcp_forwarder web(relay.port(), web_port);
    // The configured server is a free loopback port, so the programs have to reach the relay over
    // port 80. The expected log line names this port after the web port.
    const std::uint16_t server_port = qor_test::unused_loopback_port();
    session_pair pair(qor_test::local(server_port), "TransportUseHTTP=TRUE\n",
                      "TransportUseHTTP=TRUE\n");
    ASSERT_TRUE(qor_test::connect_pair(pair, {"--console"}, {"--console", "--auto-close"}));
    // The desk and the client are each checked through their own folder's logs. Each must show
    // both the tunnel line and AutoTransport success.
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_TRUE(side->wait_for_log(method_line("WININET HTTP", web_port, server_port)))
            << pair.diagnostics();
        EXPECT_TRUE(side->wait_for_log("AutoTransport: success")) << pair.diagnostics();
    }
    chat_both_ways(pair, "over the system HTTP stack");
    end_session(pair);
}

TEST(SystemHttpEndToEnd, ASessionThroughThePasswordProxyThatTheEnvironmentNames) {
    const qor_test::fixed_port_lock port_80(web_port);
    // Relay, forwarder, proxy and environment are rebuilt for each authentication scheme, so no
    // state carries over between schemes. The same user and password are given to the proxy and to
    // both programs' settings.
    for (const proxy_auth auth : {proxy_auth::basic, proxy_auth::digest, proxy_auth::ntlm}) {
        SCOPED_TRACE(auth == proxy_auth::basic ? "Basic" : auth == proxy_auth::digest ? "Digest" : "NTLM");
        relay_process relay;
        qor_test::tcp_forwarder web(relay.port(), web_port);
        web_proxy proxy(proxy_program::squid, auth, "anna", "a long secret");
        const proxy_environment environment("http://127.0.0.1:" + std::to_string(proxy.port()) + "/");
        const std::uint16_t server_port = qor_test::unused_loopback_port();
        const std::string settings =
            "TransportUseHTTP=TRUE\nTransportProxyUser=anna\nTransportProxyPassword=a long secret\n";
        session_pair pair(qor_test::local(server_port), settings, settings);
        ASSERT_TRUE(qor_test::connect_pair(pair, {"--console"}, {"--console", "--auto-close"}))
            << proxy.diagnostics();
        for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
            // This log line shows the programs found the proxy through the environment, since
            // their settings name none.
            EXPECT_TRUE(side->wait_for_log("proxy from the environment: [http=127.0.0.1:" +
                                           std::to_string(proxy.port()) + "]"))
                << pair.diagnostics();
            // Through the proxy, the tunnel line must be followed by " (", which the direct test
            // does not ask for.
            EXPECT_TRUE(side->wait_for_log(method_line("WININET HTTP", web_port, server_port) + " (")
                        && side->wait_for_log("AutoTransport: success"))
                << pair.diagnostics();
            // Each side must log that the proxy demanded authentication, so the credentials were
            // actually used.
            EXPECT_TRUE(side->wait_for_log("proxy authentication required")) << pair.diagnostics();
        }
        chat_both_ways(pair, "through squid");
        end_session(pair);
        // squid names the user of the requests it passed (NTLM's after a
        // domain and a backslash, as its test helper reads them).
        EXPECT_TRUE(proxy.wait_for_access("/cgi-bin/ok.cgi ")) << proxy.access_log();
        EXPECT_TRUE(proxy.wait_for_access(auth == proxy_auth::ntlm ? "\\\\anna" : " anna HIER_DIRECT"))
            << proxy.access_log();
        // A POST to the relay's cgi path in the proxy's log shows that session data itself, not
        // just the ok.cgi probe, went through the proxy.
        EXPECT_TRUE(proxy.wait_for_access("POST http://127.0.0.1/cgi-bin/qor.cgi?")) << proxy.access_log();
    }
}

TEST(SystemHttpEndToEnd, APacScriptFromAWebServerSendsTheSessionThroughSquid) {
    const qor_test::fixed_port_lock port_80(web_port);
    relay_process relay;
    qor_test::tcp_forwarder web(relay.port(), web_port);
    web_proxy proxy(proxy_program::squid);
    const std::string squid = "127.0.0.1:" + std::to_string(proxy.port());
    const std::string script = "function FindProxyForURL(url, host) {\n"
                               "    if (isInNet(host, '127.0.0.0', '255.0.0.0')) return 'PROXY " +
                               squid + "; DIRECT';\n    return 'DIRECT';\n}\n";
    tunnel_test::scripted_web_server pac_server(
        [&](const tunnel_test::web_request&, int fd) {
            return tunnel_test::write_all(
                fd, "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                    "Content-Length: " + std::to_string(script.size()) + "\r\n\r\n" + script);
        });
    // The only proxy setting: the script's address.
    const proxy_environment environment("pac+http://127.0.0.1:" + std::to_string(pac_server.port()) +
                                        "/proxy.pac");
    const std::uint16_t server_port = qor_test::unused_loopback_port();
    session_pair pair(qor_test::local(server_port), "TransportUseHTTP=TRUE\n",
                      "TransportUseHTTP=TRUE\n");
    ASSERT_TRUE(qor_test::connect_pair(pair, {"--console"}, {"--console", "--auto-close"}))
        << proxy.diagnostics();
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        // Each side logs the proxy the script chose for the relay's URL before the tunnel line is
        // expected.
        EXPECT_TRUE(side->wait_for_log("Proxy for [http://127.0.0.1/]: [" + squid + "]"))
            << pair.diagnostics();
        EXPECT_TRUE(side->wait_for_log(method_line("WININET HTTP", web_port, server_port)))
            << pair.diagnostics();
    }
    chat_both_ways(pair, "as the PAC script says");
    end_session(pair);
    // Both a POST and a GET to the relay's cgi path must reach the proxy's access log.
    EXPECT_TRUE(proxy.wait_for_access("POST http://127.0.0.1/cgi-bin/qor.cgi?")) << proxy.access_log();
    EXPECT_TRUE(proxy.wait_for_access("GET http://127.0.0.1/cgi-bin/qor.cgi?")) << proxy.access_log();
}

TEST(SystemHttpEndToEnd, OnlyAProgramConfiguredForItLooksForTheNetworksWpadScript) {
    const qor_test::fixed_port_lock port_80(web_port);
    const proxy_environment no_proxy;
    // libcurl resolves any "*.localhost" name to the loopback address, so
    // the script's host "wpad.lan.localhost" is the server below.
    const qor_test::scoped_environment_variable domain("LOCALDOMAIN", "lan.localhost");
    // The test only checks that the desk resolves this script's proxy; no chat runs through it.
    const std::string script = "function FindProxyForURL(url, host) { return 'PROXY 127.0.0.1:9'; }";
    tunnel_test::scripted_web_server wpad_server(
        [&](const tunnel_test::web_request& request, int fd) {
            // Only /wpad.dat on the expected host is answered. Any other request gets false and no
            // script.
            if (request.host != "wpad.lan.localhost" || request.uri != "/wpad.dat") return false;
            return tunnel_test::write_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                                  std::to_string(script.size()) + "\r\n\r\n" + script);
        },
        web_port);
    relay_process relay;
    // Only the desk's settings turn on proxy auto-detection, and the client gets none, as the
    // control case. Both connect straight to the relay's own port with no forwarder.
    session_pair pair(qor_test::local(relay.port()), "TransportProxyAutoDetect=TRUE\n", "");
    ASSERT_TRUE(qor_test::connect_pair(pair, {"--console"}, {"--console", "--auto-close"}));
    EXPECT_TRUE(pair.desk_folder().wait_for_log("PAC: [http://wpad.lan.localhost/wpad.dat]"))
        << pair.diagnostics();
    EXPECT_TRUE(pair.desk_folder().wait_for_log(
        "Resolving HTTP proxy setting: [http=127.0.0.1:9;https=127.0.0.1:9]"))
        << pair.diagnostics();
    end_session(pair);
    // The desk asked once (the finding and the script are kept); the client,
    // without the key, never.
    EXPECT_EQ(wpad_server.requests("GET"), 1) << pair.diagnostics();
    // The client's logs must not mention WPAD at all.
    EXPECT_EQ(pair.client_folder().log().find("WPAD"), std::string::npos);
}

TEST(SystemHttpEndToEnd, ASessionOverHttpsToTheRelaysTlsPortTrustsOnlyTheConfiguredAuthority) {
    // Here the relay itself listens on 443 with the test certificate and key, so no forwarder is
    // needed.
    const qor_test::fixed_port_lock port_443(443);
    const proxy_environment no_proxy;
    const auto& files = relay_test::relay_tls_files();
    relay_process relay("tls_port = 443\ntls_cert = " + files.certificate + "\ntls_key = " +
                        files.key + "\n");
    const std::uint16_t server_port = qor_test::unused_loopback_port();
    // TransportCACert gives both programs the test authority, against which the relay's
    // certificate is checked.
    const std::string settings = "TransportUseHTTPS=TRUE\nTransportCACert=" + files.ca + "\n";
    session_pair pair(qor_test::local(server_port), settings, settings);
    ASSERT_TRUE(qor_test::connect_pair(pair, {"--console"}, {"--console", "--auto-close"}))
        << relay.log_text();
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_TRUE(side->wait_for_log(method_line("WININET HTTPS", 443, server_port)))
            << pair.diagnostics();
    }
    chat_both_ways(pair, "over https");
    end_session(pair);

    // Without the authority the certificate is refused, and the log says why.
    program_folder desk("desk", qor_test::local(server_port), "TransportUseHTTPS=TRUE\n");
    // This desk runs in a new folder with HTTPS turned on but no TransportCACert. It reuses
    // server_port, and its log is searched for the refusal instead of its exit being awaited.
    qor_test::program_process program(qor_test::desk_binary(), {"--get-code"}, desk.path());
    EXPECT_TRUE(desk.wait_for_log("SSL certificate problem")) << desk.log();
}

}  // namespace
