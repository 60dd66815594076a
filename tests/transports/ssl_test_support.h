#pragma once
// Helpers of the SSL tests: contexts made from the run's test files and
// rptSSL ends over loopback TCP transports.

#include <string>

#include "core/object.h"
#include "rpt/rpt_socket.h"
#include "rpt/socket.h"
#include "tests/rpt/socket_test_support.h"
#include "tests/transports/ssl_test_files.h"
#include "transports/rpt_ssl.h"
#include "transports/ssl_ctx.h"

namespace ssl_test {

using sink_handle = mirn::object<socket_test::recording_sink>;

// The server role: the test certificate, its key and the DH parameters.
inline mirn::object<mirn::ssl_ctx> server_context() {
    mirn::object<mirn::ssl_ctx> context(new mirn::ssl_ctx(true));
    context->set_cert(files().server_cert, files().server_key, files().password);
    context->set_dh(files().dh);
    return context;
}

// The client role trusting `ca` (none: only the system's default CAs).
inline mirn::object<mirn::ssl_ctx> client_context(const std::string& ca) {
    mirn::object<mirn::ssl_ctx> context(new mirn::ssl_ctx(false));
    if (!ca.empty()) context->set_trusted_ca(ca);
    context->set_dh(files().dh);
    return context;
}

// One end of an SSL session: the rptSSL over an rptSocket on `connected`,
// reporting to a recording sink.
struct ssl_end {
    sink_handle sink;
    mirn::object<rptSSL> transport;
};

inline ssl_end ssl_over(mirn::object<mirn::socket> connected, mirn::object<mirn::ssl_ctx> context,
                        bool server) {
    ssl_end end{sink_handle(new socket_test::recording_sink), {}};
    end.transport = mirn::object<rptSSL>(new rptSSL(end.sink, std::move(context), server));
    mirn::object<rptSocket> lower(new rptSocket);
    lower->start(end.transport, std::move(connected));
    end.transport->attach(lower);
    return end;
}

// The code of the error that broke `end`'s transport, 0 when none did.
inline int failure_code(const ssl_end& end) {
    const auto failure = end.transport->failure();
    return failure ? failure->code() : 0;
}

}  // namespace ssl_test
