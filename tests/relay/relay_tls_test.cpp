// The relay's TLS port against the client library's TLS client: the same
// protocol as the plain ports; a client that does not speak TLS is closed
// alone; certificate and key problems stop the relay at start.
#include <gtest/gtest.h>

#include <string>

#include "tests/relay/raw_mux.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"
#include "tests/relay/relay_tls_files.h"
#include "tests/rpt/socket_test_support.h"

namespace {

using relay_test::relay_client;
using relay_test::relay_process;
using relay_test::relay_tls_files;
using socket_test::eventually;
using outcome = mirn::session_verdict::outcome;

// A client TLS context set to trust the CA from relay_tls_files, so the relay's certificate can be
// checked against it.
mirn::object<mirn::ssl_ctx> trusting_client() {
    mirn::object<mirn::ssl_ctx> context(new mirn::ssl_ctx(false));
    context->set_trusted_ca(relay_tls_files().ca);
    return context;
}

TEST(RelayTls, SessionThroughTheTlsPortMeetsAPlainClient) {
    relay_process relay(relay_test::tls_settings(relay_tls_files()));
    // The TLS listener reports its own port, separate from the plain port that relay.port()
    // returns.
    const std::uint16_t tls_port = relay.port_of("tls");
    EXPECT_NE(tls_port, relay.port());

    relay_client desk(tls_port, trusting_client());
    relay_client client(relay.port());
    const auto session = desk.create();
    EXPECT_EQ(client.call(30, {std::to_string(session.number), "", ""}).status, 2);
    // The desk joins by id and key with -1 as the number, while the client joins by the session
    // number with empty id and key.
    EXPECT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
    EXPECT_EQ(client.handshake(session.number, "", ""), outcome::joined);
    desk.send_stream("over tls");
    client.send_stream("over tcp");
    // Each side must receive exactly what the other sent, across the TLS and plain transports.
    EXPECT_TRUE(eventually([&] { return client.stream_bytes() == "over tls"; }));
    EXPECT_TRUE(eventually([&] { return desk.stream_bytes() == "over tcp"; }));

    // A client joining through the TLS port too.
    relay_client second_desk(relay.port());
    // The roles are swapped here: the desk is on the plain port, and the client is on TLS and
    // joins by id and key instead of by number.
    relay_client tls_client(tls_port, trusting_client());
    const auto other = second_desk.create();
    EXPECT_EQ(tls_client.call(30, {"", other.id, other.key}).status, 2);
    EXPECT_EQ(second_desk.handshake(-1, other.id, other.key), outcome::joined);
    EXPECT_EQ(tls_client.handshake(-1, other.id, other.key), outcome::joined);
    // This long stream checks that the TLS side delivers every byte, not just a short message.
    tls_client.send_stream(std::string(200'000, 't'));
    EXPECT_TRUE(eventually([&] { return second_desk.stream_bytes().size() == 200'000; }));
}

TEST(RelayTls, PlainTextOnTheTlsPortIsClosedWithoutHarm) {
    relay_process relay(relay_test::tls_settings(relay_tls_files()));
    const std::uint16_t tls_port = relay.port_of("tls");
    relay_client desk(tls_port, trusting_client());
    const auto session = desk.create();
    // Each raw connection sends either the plain-port opening or 5000 junk bytes into the TLS
    // port, and the relay must close each one.
    for (const std::string& bytes : {std::string(relay_test::mux_opening), std::string(5000, 'x')}) {
        relay_test::raw_connection plain(tls_port);
        plain.send_all(bytes);
        EXPECT_TRUE(plain.closed_by_peer());
    }
    EXPECT_TRUE(eventually([&] { return relay.logged("the stream could not be started"); }));
    // The TLS desk's connection goes on.
    EXPECT_EQ(desk.call(23).status, 2);
    EXPECT_EQ(desk.handshake(-1, session.id, session.key), outcome::joined);
}

TEST(RelayTls, UnusableCertificateOrKeyStopsTheStartNamingTheFile) {
    const auto& files = relay_tls_files();
    struct bad_setup {
        const char* name;
        std::string settings;
        std::string named;  // what the error must name
    };
    // Each case is a whole settings text with its own [relay] section, passed to failed_start.
    const std::string head = "[relay]\nports = 0\naddress = 127.0.0.1\ntls_port = 0\n";
    const bad_setup cases[] = {
        {"missing certificate", head + "tls_cert = /nonexistent/cert.pem\ntls_key = " + files.key,
         "/nonexistent/cert.pem"},
        {"missing key", head + "tls_cert = " + files.certificate + "\ntls_key = /nonexistent/k.pem",
         "/nonexistent/k.pem"},
        {"certificate that is no PEM",
         head + "tls_cert = " + files.not_pem + "\ntls_key = " + files.key, files.not_pem},
        {"encrypted key",
         head + "tls_cert = " + files.certificate + "\ntls_key = " + files.encrypted_key,
         files.encrypted_key},
        {"key of another certificate",
         head + "tls_cert = " + files.certificate + "\ntls_key = " + files.foreign_key,
         files.foreign_key},
        {"no key at all", head + "tls_cert = " + files.certificate, "tls_key"},
    };
    // Each bad setup must exit with 1, name the file or setting it blames, and never reach
    // "listening on".
    for (const auto& bad : cases) {
        const auto run = relay_test::failed_start(bad.settings);
        EXPECT_EQ(run.exit_code, 1) << bad.name << ": " << run.output;
        EXPECT_NE(run.output.find(bad.named), std::string::npos) << bad.name << ": " << run.output;
        EXPECT_EQ(run.output.find("listening on"), std::string::npos) << bad.name;
    }
}

}  // namespace
