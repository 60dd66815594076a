// Sessions between the real programs through the real relay over the HTTP
// tunnel, for a person whose direct TCP to the relay is blocked: the
// relay's server port refuses, its web port answers. A whole session: chat
// both ways, a rejoin after the path breaks, and a file many POSTs long
// that arrives intact.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "app/remembered_credentials.h"
#include "app/user_settings.h"
#include "core/settings.h"
#include "tests/core/fixed_port_lock.h"
#include "tests/app/loopback_listener.h"
#include "tests/app/program_process.h"
#include "tests/app/proxy_environment.h"
#include "tests/app/session_pair.h"
#include "tests/app/tcp_forwarder.h"
#include "tests/app/transfer_files.h"
#include "tests/app/web_proxy.h"
#include "tests/relay/relay_tls_files.h"

namespace {

using qor_test::chat_both_ways;
using qor_test::program_folder;
using qor_test::proxy_auth;
using qor_test::proxy_program;
using qor_test::web_proxy;
using qor_test::session_pair;
using relay_test::relay_process;
namespace fs = std::filesystem;

std::uint16_t refused_port() { return qor_test::unused_loopback_port(); }

TEST(HttpTunnelEndToEnd, ASessionOverTheDirectTunnelChatsRejoinsAndCarriesAFileIntact) {
    relay_process relay;
    fs::copy_file(fs::path(QOR_EXAMPLE_PACKAGES) / "file_transfer_1.0.plugin",
                  relay.package_folder() / "file_transfer_1.0.plugin");
    qor_test::scratch_directory downloads("desk_downloads");
    // The web port is reached through a forwarder, so that the test can
    // break the path.
    qor_test::tcp_forwarder web_path(relay.port());
    const std::uint16_t server_port = refused_port();
    const std::string web_port = "TransportHttptPort=" + std::to_string(web_path.port()) + "\n";
    session_pair pair(qor_test::local(server_port),
                      web_port + "DownloadFolder=" + downloads.path().string() + "\n", web_port);
    ASSERT_TRUE(qor_test::connect_pair(pair, {"--console"}, {"--console", "--auto-close"}));
    const std::string tunnel = "HTTP tunnel to 127.0.0.1:" + std::to_string(web_path.port()) +
                               "->" + std::to_string(server_port);
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_TRUE(side->wait_for_log(tunnel)) << pair.diagnostics();
    }
    EXPECT_FALSE(relay.logged("web request refused")) << relay.log_text();

    pair.desk().type_line("from the desk through the tunnel");
    pair.client().type_line("from the client through the tunnel");
    for (qor_test::program_process* side : {&pair.desk(), &pair.client()}) {
        EXPECT_TRUE(side->wait_for_text("stdout.txt", " Desk : from the desk through the tunnel\n"))
            << pair.diagnostics();
        EXPECT_TRUE(side->wait_for_text("stdout.txt", " Client : from the client through the tunnel\n"))
            << pair.diagnostics();
    }

    // The path breaks: every GET and POST is cut; both sides rejoin.
    web_path.cut();
    for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
        EXPECT_TRUE(side->wait_for_log("chat: The connection is back.")) << pair.diagnostics();
    }
    EXPECT_TRUE(qor_test::relay_logged(relay, "session " + pair.session_id + ": desk rejoined"))
        << pair.diagnostics();

    // Many POSTs long (each carries about 500 kB).
    const fs::path sent = fs::path(pair.client_folder().path()) / "report.bin";
    constexpr std::size_t size = 6u << 20;
    qor_test::write_noise(sent, size);
    pair.client().type_line("/send " + sent.string());
    const fs::path received = downloads.path() / "QOR Glint" / "report.bin";
    ASSERT_TRUE(qor_test::wait_for_size(received, size)) << pair.diagnostics();
    EXPECT_EQ(qor_test::sha256_of(received), qor_test::sha256_of(sent));

    ::kill(pair.desk().pid(), SIGTERM);
    EXPECT_TRUE(qor_test::exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
    EXPECT_TRUE(qor_test::exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
}

// The configuration lines of a program whose server port is refused and
// whose tunnel goes through `proxy` to the relay's port.
std::string through_proxy(const web_proxy& proxy, const relay_process& relay) {
    return "TransportHttptPort=" + std::to_string(relay.port()) +
           "\nTransportHttpProxy=127.0.0.1:" + std::to_string(proxy.port()) + "\n";
}

TEST(HttpTunnelEndToEnd, ASessionThroughAWebProxySurvivesTheProxysRestart) {
    for (const proxy_program program : {proxy_program::squid, proxy_program::tinyproxy}) {
        SCOPED_TRACE(program == proxy_program::squid ? "squid" : "tinyproxy");
        relay_process relay;
        web_proxy proxy(program);
        const std::uint16_t server_port = refused_port();
        session_pair pair(qor_test::local(server_port), through_proxy(proxy, relay),
                          through_proxy(proxy, relay));
        ASSERT_TRUE(qor_test::connect_pair(pair, {"--console"}, {"--console", "--auto-close"}))
            << proxy.diagnostics();
        const std::string method = "HTTP tunnel to 127.0.0.1:" + std::to_string(relay.port()) +
                                   "->" + std::to_string(server_port) +
                                   " through web proxy 127.0.0.1:" + std::to_string(proxy.port());
        EXPECT_TRUE(pair.desk_folder().wait_for_log(method)) << pair.diagnostics();
        chat_both_ways(pair, "before the restart");

        proxy.restart();
        for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
            EXPECT_TRUE(side->wait_for_log("chat: The connection is back.")) << pair.diagnostics();
        }
        chat_both_ways(pair, "after the restart");
        ::kill(pair.desk().pid(), SIGTERM);
        EXPECT_TRUE(qor_test::exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
        EXPECT_TRUE(qor_test::exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
        // squid logs a request when it ends: the tunnel's went through it.
        if (program == proxy_program::squid) {
            EXPECT_TRUE(proxy.wait_for_access(" GET http://127.0.0.1:" + std::to_string(relay.port()) +
                                              "/cgi-bin/qor.cgi?"))
                << proxy.access_log();
        }
    }
}

struct auth_case {
    const char* what;
    proxy_auth auth;
    const char* log_line;
};

TEST(HttpTunnelEndToEnd, ASessionThroughAPasswordProxyLogsInWithEachScheme) {
    const std::string user = "anna";
    const std::string password = "a long secret";
    for (const auth_case& test : {auth_case{"Basic", proxy_auth::basic, "Trying Basic"},
                                  auth_case{"Digest", proxy_auth::digest, "Trying Digest"},
                                  auth_case{"NTLM", proxy_auth::ntlm, "NTLM 2->3"}}) {
        SCOPED_TRACE(test.what);
        relay_process relay;
        web_proxy proxy(proxy_program::squid, test.auth, user, password);
        // The desk's credentials come from its configuration, the client's
        // from its command line.
        session_pair pair(qor_test::local(refused_port()),
                          through_proxy(proxy, relay) + "TransportProxyUser=" + user +
                              "\nTransportProxyPassword=" + password + "\n",
                          through_proxy(proxy, relay));
        ASSERT_TRUE(qor_test::connect_pair(
            pair, {"--console"},
            {"--console", "--auto-close", "--proxy-user", user, "--proxy-password", password}))
            << proxy.diagnostics();
        for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
            EXPECT_TRUE(side->wait_for_log(test.log_line)) << pair.diagnostics();
        }
        chat_both_ways(pair, test.what);
        ::kill(pair.desk().pid(), SIGTERM);
        EXPECT_TRUE(qor_test::exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
        EXPECT_TRUE(qor_test::exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
        // squid names the user (NTLM: with the domain) of the tunnel requests it passed.
        EXPECT_TRUE(proxy.wait_for_access(user + " HIER_DIRECT")) << proxy.access_log();
    }
}

TEST(HttpTunnelEndToEnd, AWrongProxyPasswordIsNotTriedForEverAndTheAttemptEndsWithTheReason) {
    relay_process relay;
    web_proxy proxy(proxy_program::squid, proxy_auth::basic, "anna", "the right one");
    program_folder desk("desk", qor_test::local(refused_port()),
                        through_proxy(proxy, relay) +
                            "TransportProxyUser=anna\nTransportProxyPassword=a wrong one\n");
    qor_test::program_process program(qor_test::desk_binary(), {"--get-code"}, desk.path());
    // The proxy's attempt ends with the reason; the next method (the
    // direct tunnel, which this loopback relay also answers) is tried.
    EXPECT_TRUE(desk.wait_for_log("refused the user name and password 3 times, and the password "
                                  "prompt was cancelled"))
        << desk.log();
    EXPECT_TRUE(desk.wait_for_log("get_httpt_proxy_code: no password dialog in this build, "
                                  "answering Cancel: the given credentials were refused"))
        << desk.log();
    EXPECT_TRUE(desk.wait_for_log("HTTP tunnel to 127.0.0.1:" + std::to_string(relay.port()) + "->"))
        << desk.log();
    // The request without credentials and three with the stored ones.
    EXPECT_TRUE(proxy.wait_for_access("TCP_DENIED/407")) << proxy.access_log();
    EXPECT_LE(qor_test::occurrences(proxy.access_log(), "TCP_DENIED/407"), 4u) << proxy.access_log();
}

TEST(HttpTunnelEndToEnd, ProxyCredentialsKeptWithSavePasswordAreUsedWithoutAsking) {
    relay_process relay;
    web_proxy proxy(proxy_program::squid, proxy_auth::basic, "anna", "the right one");
    program_folder desk("desk", qor_test::local(refused_port()), through_proxy(proxy, relay));
    const std::string endpoint = "127.0.0.1:" + std::to_string(proxy.port());
    // What "Save password" kept in an earlier run, in the desk's settings
    // folder; nothing is configured.
    mirn::set_settings_root(desk.path() + "/config");
    qor::select_settings_folder();
    qor::write_remembered_credentials("LastHTTPProxy", endpoint, {true, "anna", "the right one"});
    mirn::set_settings_root("");
    qor_test::program_process program(qor_test::desk_binary(), {"--get-code", "--output-file", "code.txt"},
                                      desk.path());
    EXPECT_TRUE(program.wait_for_text("code.txt", " ")) << desk.log();
    EXPECT_NE(desk.log().find("using the remembered credentials of the web proxy " + endpoint), std::string::npos)
        << desk.log();
    EXPECT_EQ(desk.log().find("get_httpt_proxy_code"), std::string::npos) << "nobody was asked\n" << desk.log();
    // squid logs a tunnel request when it ends: the desk ends first.
    EXPECT_TRUE(qor_test::exited_cleanly(program.stop())) << desk.log();
    EXPECT_TRUE(proxy.wait_for_access("anna HIER_DIRECT")) << proxy.access_log();
}

struct ssl_case {
    const char* method;
    bool tunnel_port_is_server_port;  // what makes transport selection pick "https"
};

TEST(HttpTunnelEndToEnd, SslThroughTheProxysConnectToTheRelaysTlsPort) {
    const qor_test::fixed_port_lock port_443(443);
    // Both methods go to port 443 of the destination: the relay's TLS port
    // takes it here (on loopback), serving the stream and the tunnel alike.
    const auto& files = relay_test::relay_tls_files();
    for (const ssl_case& test : {ssl_case{"https", true}, ssl_case{"httpt-https", false}}) {
        SCOPED_TRACE(test.method);
        relay_process relay("tls_port = 443\ntls_cert = " + files.certificate + "\ntls_key = " +
                            files.key + "\n");
        web_proxy proxy(proxy_program::squid, proxy_auth::basic, "anna", "a long secret");
        // The desktop's proxy (which the system HTTP stack, tried first,
        // takes) is down; the configured one works.
        const qor_test::proxy_environment desktop("", "http://127.0.0.1:" + std::to_string(refused_port()));
        const std::uint16_t server_port = refused_port();
        const std::string tunnel_port =
            test.tunnel_port_is_server_port ? std::to_string(server_port) : "1";
        const std::string settings = "TransportUseHTTPS=TRUE\nTransportCACert=" + files.ca +
                                     "\nTransportHttptPort=" + tunnel_port +
                                     "\nTransportHttpProxy=127.0.0.1:" + std::to_string(proxy.port()) +
                                     "\nTransportProxyUser=anna\nTransportProxyPassword=a long secret\n";
        session_pair pair(qor_test::local(server_port), settings, settings);
        ASSERT_TRUE(qor_test::connect_pair(pair, {"--console"}, {"--console", "--auto-close"}))
            << relay.log_text();
        const std::string description =
            test.tunnel_port_is_server_port
                ? "HTTPS connection to 127.0.0.1:443 through web proxy 127.0.0.1:" +
                      std::to_string(proxy.port())
                : "HTTP tunnel to 127.0.0.1:443->" + std::to_string(server_port) +
                      " through HTTPS connection on web proxy 127.0.0.1:" + std::to_string(proxy.port());
        for (const program_folder* side : {&pair.desk_folder(), &pair.client_folder()}) {
            EXPECT_TRUE(side->wait_for_log(description)) << pair.diagnostics();
        }
        chat_both_ways(pair, test.method);
        ::kill(pair.desk().pid(), SIGTERM);
        EXPECT_TRUE(qor_test::exited_cleanly(pair.desk().wait_exit())) << pair.diagnostics();
        EXPECT_TRUE(qor_test::exited_cleanly(pair.client().wait_exit())) << pair.diagnostics();
        EXPECT_TRUE(proxy.wait_for_access("CONNECT 127.0.0.1:443 anna HIER_DIRECT"))
            << proxy.access_log();
    }
}

}  // namespace
