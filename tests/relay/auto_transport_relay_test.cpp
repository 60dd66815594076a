// Transport selection against the real relay: the "https-direct" transport
// that AutoTransport hands out for the relay's TLS port carries the
// multiplexer, and a control call over it is answered.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

#include "core/packet.h"
#include "rpt/mux.h"
#include "tests/relay/relay_client.h"
#include "tests/relay/relay_process.h"
#include "tests/relay/relay_tls_files.h"
#include "transports/auto_transport.h"

namespace {

TEST(relay_auto_transport, https_direct_reaches_the_tls_port_and_carries_the_multiplexer) {
    relay_test::relay_process relay(relay_test::tls_settings(relay_test::relay_tls_files()));
    const std::uint16_t tls_port = relay.port_of("tls");

    // SSL goes to port 443 by the options' rules; the remembered method names
    // the test relay's TLS port, and `nodirect` leaves no plain TCP to fall to.
    const connect_method tls_method{"https-direct", {}, {{INADDR_LOOPBACK, tls_port}}, {}, {}};
    std::string last_success = tls_method.pack();
    AutoTransport transports(
        {{"connect", "127.0.0.1:" + std::to_string(tls_port)}, {"https", ""}, {"nodirect", ""}},
        last_success);
    mirn::object<mirn::ssl_ctx> trust(new mirn::ssl_ctx(false));
    trust->set_trusted_ca(relay_test::relay_tls_files().ca);
    transports.set_ssl_context(trust);

    const mirn::object<rptSRMux> mux(
        new rptSRMux(mirn::object<rpcWrapperSink>(new relay_test::program_rpc_sink)));
    const mirn::object<rptTransport> transport = transports.get_next(mux, false, 7);
    ASSERT_TRUE(transport);
    EXPECT_EQ(last_success, tls_method.pack());

    mux->start(transport);
    mux->wait_for_connection(5);
    EXPECT_TRUE(mux->accepted());
    mirn::packet call;
    mirn::push(call, 23);
    mirn::packet answer = mux->rpc()->call(call, nullptr, 10);
    EXPECT_EQ(mirn::pop<int>(answer), 2);
    mux->break_connection();
}

}  // namespace
