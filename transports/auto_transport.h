#pragma once
// AutoTransport: finds a working path to the relay server. From the option
// map it builds the ordered list of connection methods (transports/
// method_list.h, method_order.h) and hands out connected transports from it
// one at a time. The caller keeps the packed form of the method that worked
// last (`last_success`) and gets it tried first next time.
//
// Not thread-safe: one thread, the one that establishes the session, uses it;
// the progress callback runs on that thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/object.h"
#include "rpt/http_response_head.h"
#include "rpt/transport.h"
#include "transports/connect_method.h"
#include "transports/connect_target.h"
#include "transports/host_resolver.h"
#include "transports/httpt_password.h"
#include "transports/ip_endpoint.h"
#include "transports/ssl_ctx.h"
#include "transports/transport_options.h"

MIRN_DECLARE_EXCEPTION(find_transport_e, "Could not find any working transport");

class AutoTransport {
public:
    // Builds and orders the methods; `last_success` must outlive this object.
    // Throws get_procid_e when the `connect` option is malformed.
    AutoTransport(transport_options options, std::string& last_success);
    // The same with the host names resolved by `resolver`.
    AutoTransport(transport_options options, std::string& last_success,
                  const mirn::host_resolver& resolver);

    AutoTransport(const AutoTransport&) = delete;
    AutoTransport& operator=(const AutoTransport&) = delete;

    // Called with the description of each attempt before it starts.
    using progress_function = void (*)(void* context, const std::string& description);
    void set_progress_callback(progress_function function, void* context);
    // Called after an attempt that did not give a transport: `tried` is
    // false for a method this build cannot make (nothing was tried), and
    // `cause` says what failed (the innermost error's text).
    using outcome_function = void (*)(void* context, bool tried, const std::string& cause);
    void set_outcome_callback(outcome_function function, void* context);
    // The client context of SSL methods; by default each attempt makes one
    // that trusts the system's CAs.
    void set_ssl_context(mirn::object<mirn::ssl_ctx> context);
    // The credentials source of the tunnels' proxy authentication.
    void set_credentials_source(mirn::object<httpt_password> source) { credentials_ = std::move(source); }

    // Tries the methods from the one after the last tried, each within
    // `timeout_seconds` (connect, then handshake), and returns the first
    // transport that connects, bound to `sink`; its method's packed form goes
    // to `last_success`. A failed attempt is logged and the next method is
    // tried; with `one_shot` an empty handle is returned instead. When no
    // method is left (or a "cut" method is reached), and in a dry run (the
    // `test` option) after describing every method, throws find_transport_e,
    // on this and every later call.
    mirn::object<rptTransport> get_next(mirn::object<rptTransportSink> sink, bool one_shot,
                                        std::int64_t timeout_seconds);

    // The methods in the order they are tried.
    const std::vector<connect_method>& methods() const { return methods_; }

    // The destination naming rule (transports/destination_naming.h).
    static bool set_destination(std::string& destination, const std::string& name,
                                const std::string& current);
    static bool destination_from_server_header(std::string& destination, const std::string& current,
                                               const mirn::http_resp& response);
    // A proxy's endpoint (transports/proxy_settings.h), resolved by the system.
    static ip_endpoint resolve_proxy(const std::string& text);

private:
    // Makes the transport of `method`; failures are logged and give an empty handle.
    mirn::object<rptTransport> attempt(const connect_method& method,
                                       mirn::object<rptTransportSink> sink,
                                       std::int64_t timeout_seconds);
    void report_progress(const std::string& description) const;
    void report_failure(bool tried, const std::string& cause) const;

    std::vector<connect_method> methods_;
    std::string& last_success_;
    progress_function progress_ = nullptr;
    void* progress_context_ = nullptr;
    outcome_function outcome_ = nullptr;
    void* outcome_context_ = nullptr;
    mirn::object<mirn::ssl_ctx> ssl_context_;
    mirn::object<httpt_password> credentials_;
    bool test_;
    std::size_t next_index_ = 0;
};
