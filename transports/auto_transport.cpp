/*
 * Walks an ordered list of connection methods and hands out one connected transport per get_next
 * call. The list is built from the options and reordered around the caller's remembered last
 * success. A cursor, next_index_, persists across calls, so each method is tried at most once per
 * object. attempt turns every failure into a log line, an outcome callback and an empty handle.
 * get_next reports progress before each try and writes the winning method's packed form back into
 * the caller's string.
 */
#include "transports/auto_transport.h"

#include <utility>

#include "core/format.h"
#include "transports/auto_transport_log.h"
#include "transports/destination_naming.h"
#include "transports/method_connector.h"
#include "transports/method_description.h"
#include "transports/method_list.h"
#include "transports/method_order.h"
#include "transports/proxy_settings.h"

namespace {

using mirn::auto_transport_log;
using mirn::format;

// A method of this name ends the search: get_next stops before it without advancing the cursor, so
// every later call stops there too.
constexpr const char* cut_method = "cut";

}  // namespace

// Delegates with the system resolver.
AutoTransport::AutoTransport(transport_options options, std::string& last_success)
    : AutoTransport(std::move(options), last_success, &mirn::resolve_host) {}

// last_success is read here through order_methods and is then held by reference, to be cleared and
// overwritten by get_next.
AutoTransport::AutoTransport(transport_options options, std::string& last_success,
                             const mirn::host_resolver& resolver)
    : methods_(mirn::order_methods(mirn::build_method_list(options, resolver), last_success)),
      last_success_(last_success),
      test_(mirn::option_flag(options, "test")) {
    mirn::log(auto_transport_log, "initialized");
}

void AutoTransport::set_progress_callback(progress_function function, void* context) {
    progress_ = function;
    progress_context_ = context;
}

void AutoTransport::set_outcome_callback(outcome_function function, void* context) {
    outcome_ = function;
    outcome_context_ = context;
}

void AutoTransport::set_ssl_context(mirn::object<mirn::ssl_ctx> context) {
    ssl_context_ = std::move(context);
}

mirn::object<rptTransport> AutoTransport::get_next(mirn::object<rptTransportSink> sink,
                                                   bool one_shot, std::int64_t timeout_seconds) {
    mirn::log(auto_transport_log, "trying to get a transport");
    // Cleared before trying, so the caller's string stays empty unless an attempt succeeds; a
    // throw or a one_shot failure leaves it empty.
    last_success_.clear();
    while (next_index_ < methods_.size() && methods_[next_index_].name != cut_method) {
        const connect_method& method = methods_[next_index_];
        // Advanced before the attempt, so after a success or a one_shot failure the next call
        // resumes at the following method.
        ++next_index_;
        report_progress(
            (format("%1% (%2%)") % mirn::describe_method(method) % method.priority).str());
        // Dry run: every method is described but none is connected, so the loop ends in
        // find_transport_e.
        if (test_) continue;
        if (mirn::object<rptTransport> transport = attempt(method, sink, timeout_seconds)) {
            mirn::log(auto_transport_log, "success");
            last_success_ = method.pack();
            return transport;
        }
        if (one_shot) return {};
    }
    mirn::log(auto_transport_log, "no working transport found");
    // Reached when the list is exhausted or at a cut; next_index_ does not change, so every later
    // call throws as well.
    MIRN_THROW_NAMED(find_transport_e, "AutoTransport::get_next");
}

mirn::object<rptTransport> AutoTransport::attempt(const connect_method& method,
                                                  mirn::object<rptTransportSink> sink,
                                                  std::int64_t timeout_seconds) {
    // A method this build cannot make is reported with tried=false and gives an empty handle, like
    // a failed try.
    if (!mirn::can_connect(method.name)) {
        mirn::log(auto_transport_log, (format("skipping method [%1%]") % method.name).str());
        report_failure(false, "not available in this build");
        return {};
    }
    try {
        return mirn::connect_transport(method, std::move(sink), timeout_seconds, ssl_context_,
                                       credentials_);
    } catch (const mirn::exception& e) {
        mirn::log(auto_transport_log, (format("failed: %1%") % e.full_text()).str());
        report_failure(true, e.innermost().description());
    } catch (const std::exception& e) {
        mirn::log(auto_transport_log, (format("failed: %1%") % e.what()).str());
        report_failure(true, e.what());
    } catch (...) {
        mirn::log(auto_transport_log, "failed: unknown error");
        report_failure(true, "unknown error");
    }
    return {};
}

void AutoTransport::report_failure(bool tried, const std::string& cause) const {
    if (outcome_) outcome_(outcome_context_, tried, cause);
}

void AutoTransport::report_progress(const std::string& description) const {
    mirn::log(auto_transport_log, description);
    if (progress_) progress_(progress_context_, description);
}

bool AutoTransport::set_destination(std::string& destination, const std::string& name,
                                    const std::string& current) {
    return mirn::name_destination(destination, name, current);
}

bool AutoTransport::destination_from_server_header(std::string& destination,
                                                   const std::string& current,
                                                   const mirn::http_resp& response) {
    return mirn::name_destination_from_server_header(destination, current, response);
}

ip_endpoint AutoTransport::resolve_proxy(const std::string& text) {
    return mirn::resolve_proxy(text, &mirn::resolve_host);
}
