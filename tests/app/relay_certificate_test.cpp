// The real desk reaches the real relay's TLS port on 443 ("https-direct"):
// it accepts a certificate signed by the authority of TransportCACert and
// issued for the name or address it connected to, and refuses one issued for
// another host, or one whose authority it was not given, naming why.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "tests/core/fixed_port_lock.h"
#include "tests/app/program_process.h"
#include "tests/app/session_test_support.h"
#include "tests/relay/relay_process.h"
#include "tests/relay/relay_tls_files.h"

namespace {

using qor_test::program_folder;
using qor_test::program_process;
using relay_test::relay_tls_files;

// "https-direct" always goes to port 443 of the server.
constexpr const char* tls_port = "443";

struct certificate_case {
    const char* name;
    const char* server;       // ProxyHost without the port
    bool other_host;          // the relay serves the certificate for relay.example.net
    bool trust_relay_ca;      // TransportCACert names the test authority
    const char* refusal;      // logged by a desk that refuses; null: it creates a session
};

// One case: a relay serving its certificate on 443 and a desk asked for a
// code through it.
void run_case(const certificate_case& c) {
    SCOPED_TRACE(c.name);
    const auto& files = relay_tls_files();
    relay_test::relay_process relay(
        std::string("tls_port = ") + tls_port + "\ntls_cert = " +
        (c.other_host ? files.other_host_certificate : files.certificate) +
        "\ntls_key = " + files.key + "\n");
    ASSERT_EQ(relay.port_of("tls"), 443) << "port 443 of 127.0.0.1 must be free for this test";

    const std::string settings = "TransportUseHTTPS=TRUE\n" +
                                 (c.trust_relay_ca ? "TransportCACert=" + files.ca + "\n"
                                                   : std::string());
    const program_folder folder("desk", std::string(c.server) + ":" + tls_port, settings);
    program_process desk(qor_test::desk_binary(), {"--get-code", "--output-file", "code.txt"},
                         folder.path());
    const std::string attempt = "HTTPS connection to 127.0.0.1:443";
    if (!c.refusal) {
        EXPECT_TRUE(desk.wait_for_text("code.txt", " ")) << folder.log();
        EXPECT_TRUE(folder.wait_for_log(attempt)) << folder.log();
    } else {
        EXPECT_TRUE(folder.wait_for_log(std::string("server certificate rejected: ") + c.refusal))
            << folder.log();
        // Both attempts refused, the second in debug mode: the start error
        // names the path tried, and no session was made.
        EXPECT_TRUE(folder.wait_for_log("Connecting through:\n   " + attempt)) << folder.log();
        EXPECT_EQ(qor_test::read_file(folder.file("code.txt")), "");
        EXPECT_FALSE(relay.logged("created by"));
    }
    ::kill(desk.pid(), SIGTERM);
    const int status = desk.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder.log();
}

// One test running the cases in turn: they all need port 443.
TEST(RelayCertificate, IsAcceptedOnlyWhenTrustedAndIssuedForTheNameConnectedTo) {
    const qor_test::fixed_port_lock port_443(443);
    const certificate_case cases[] = {
        {"issued for the host name", "localhost", false, true, nullptr},
        {"issued for the address", "127.0.0.1", false, true, nullptr},
        {"issued for another host name", "localhost", true, true,
         "hostname mismatch: the certificate is not issued for localhost"},
        {"issued for another host at the address", "127.0.0.1", true, true,
         "IP address mismatch: the certificate is not issued for 127.0.0.1"},
        {"from an authority not configured", "localhost", false, false,
         "unable to get local issuer certificate"},
    };
    for (const certificate_case& c : cases) run_case(c);
}

TEST(RelayCertificate, AnUnusableAuthorityFileIsNamedInTheStartError) {
    const qor_test::fixed_port_lock port_443(443);
    const std::string missing = "/nonexistent/relay-ca.pem";
    const program_folder folder("desk", std::string("127.0.0.1:") + tls_port,
                                "TransportUseHTTPS=TRUE\nTransportCACert=" + missing + "\n");
    program_process desk(qor_test::desk_binary(), {"--get-code"}, folder.path());
    EXPECT_TRUE(folder.wait_for_log("message box \"QOR Glint Error\" (\"Could not connect to the "
                                    "server 127.0.0.1:443."))
        << folder.log();
    EXPECT_TRUE(folder.wait_for_log("the CA file of TransportCACert, " + missing +
                                    ", cannot be used"))
        << folder.log();
    ::kill(desk.pid(), SIGTERM);
    const int status = desk.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder.log();
}

}  // namespace
