// Sessions between the real programs through the real relay over the HTTP
// tunnel, for a person whose direct TCP to the relay is blocked: the
// relay's server port refuses, its web port answers. A whole session: chat
// both ways, a rejoin after the path breaks, and a file many POSTs long
// that arrives intact.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/app/session_pair.h"
#include "tests/app/tcp_forwarder.h"
#include "tests/app/transfer_files.h"
#include "tests/app/web_proxy.h"

namespace {

using qor_test::program_folder;
using qor_test::proxy_auth;
using qor_test::proxy_program;
using qor_test::web_proxy;
using qor_test::session_pair;
using relay_test::relay_process;
namespace fs = std::filesystem;

// A loopback port where nothing listens: connections to it are refused.
std::uint16_t refused_port() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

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

// Both sides show both lines, time first.
void chat_both_ways(session_pair& pair, const std::string& tag) {
    pair.desk().type_line("desk " + tag);
    pair.client().type_line("client " + tag);
    for (qor_test::program_process* side : {&pair.desk(), &pair.client()}) {
        EXPECT_TRUE(side->wait_for_text("stdout.txt", " Desk : desk " + tag + "\n"))
            << pair.diagnostics();
        EXPECT_TRUE(side->wait_for_text("stdout.txt", " Client : client " + tag + "\n"))
            << pair.diagnostics();
    }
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

}  // namespace
