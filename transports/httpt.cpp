/*
 * Carries a session over HTTP: the relay's bytes come in as the bodies of successive GET answers,
 * and the program's bytes go out as the bodies of successive POSTs, each with a randomly sized
 * Content-Length. connect starts the first GET on a tunnel_task thread. Once that GET's answer
 * head is in, the same thread starts the first POST; after that, each new request is started when
 * the previous GET body is drained or the previous POST's answer arrives. The connect and the
 * request exchange block on those threads, then the socket poller moves the bytes through event.
 * All shared state is under the library lock.
 */
#include "transports/httpt.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/format.h"
#include "core/log_text.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/log.h"
#include "core/random.h"
#include "core/thread.h"
#include "rpt/error_text.h"
#include "rpt/network.h"
#include "transports/destination_naming.h"
#include "transports/proxy_connect.h"
#include "transports/error_cause.h"
#include "transports/random_bytes.h"
#include "transports/tunnel_exchange.h"

namespace mirn {
namespace {

constexpr log_category tunnel_log{"HTTP tunnel"};
// Passed to the poller for a socket that has nothing left to write; mode_output_pending is used
// while a socket still holds unsent output.
constexpr int mode_idle = 0;
constexpr int mode_output_pending = 3;
// Reads taken per readiness report before the poller serves other sockets.
constexpr int max_reads_per_event = 8;

// Copies eight random bytes into one integer; byte order does not matter for a random value.
std::uint64_t random_bits() {
    const std::string bytes = random_bytes(sizeof(std::uint64_t));
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

}  // namespace

// One request set-up of a tunnel on a thread of its own; it holds the tunnel
// until it is done.
class tunnel_task : public thread {
public:
    // The thread's name tells the direction; `first` marks a set-up that connect is waiting for.
    tunnel_task(object<httpt> tunnel, bool download, bool first)
        : thread(true, download ? "HTTP tunnel download" : "HTTP tunnel upload"),
          tunnel_(std::move(tunnel)),
          download_(download),
          first_(first) {}

protected:
    void run() override {
        if (download_) {
            tunnel_->set_up_download(first_);
        } else {
            tunnel_->set_up_upload(first_);
        }
    }

private:
    const object<httpt> tunnel_;
    const bool download_;
    const bool first_;
};

httpt::httpt(object<rptTransportSink> sink, object<httpt_password> credentials)
    : httpt(std::move(sink), std::move(credentials), socket_poller()) {}

httpt::httpt(object<rptTransportSink> sink, object<httpt_password> credentials, rptModule& poller)
    : poller_(poller), credentials_(std::move(credentials)), sink_(std::move(sink)) {}

void httpt::connect(std::int64_t timeout_seconds, std::uint16_t server_port,
                    const ip_endpoint& endpoint, const std::string& proxy_target,
                    const std::string& host_name) {
    // Clearing the top bit keeps 63 random bits, so the id is never negative as a signed 64-bit
    // number; for example 0xF000000000000001 becomes 0x7000000000000001.
    id_ = random_bits() & std::numeric_limits<std::int64_t>::max();
    server_port_ = server_port;
    host_name_ = host_name;
    target_ = make_tunnel_target(endpoint, proxy_target, ssl_, id_, server_port);
    proxy_target_ = proxy_target;
    endpoint_ = endpoint;
    // At least one second: a timeout of 0 or less becomes 1, so neither the waits nor the socket
    // connects get zero.
    timeout_ = std::max<std::int64_t>(timeout_seconds, 1);
    auth_ = std::make_unique<proxy_auth>(credentials_, endpoint, timeout_);
    log(tunnel_log, (format("hostname = '%1%', domain = '%2%'") % auth_->host() % auth_->domain()).str());
    log(tunnel_log, (format("request URI: [%1%]") % target_.request_uri).str());
    log(tunnel_log, (format("host header: [%1%]") % target_.host_header).str());

    // Only the GET starts here; its thread starts the first POST once its own answer is in, so the
    // two waits below end in that order.
    start_task(true, true);
    for (semaphore* ready : {&download_ready_, &upload_ready_}) {
        // Each wait has the full timeout of its own, so connect may take up to twice timeout_
        // seconds.
        if (!ready->wait_seconds(static_cast<std::uint64_t>(timeout_))) {
            close();
            MIRN_THROW_LOCATION_BECAUSE(
                "mirn::httpt::connect",
                (format("the tunnel's %1% was not answered within %2% s") %
                 (ready == &download_ready_ ? "GET" : "POST") % timeout_).str());
        }
        std::string why;
        {
            library_guard guard;
            // A semaphore is posted by task_failed as well as on success, so failed_ tells the two
            // apart; continue leaves the guard's scope and so releases the lock.
            if (!failed_) continue;
            why = failure_;
        }
        close();
        // The set-up's reason, which the attempt's report names.
        MIRN_THROW_LOCATION_BECAUSE("mirn::httpt::connect", "HTTP tunnel connection failed: " + why);
    }
}

void httpt::start_task(bool download, bool first) {
    (new tunnel_task(object<httpt>(this), download, first))->detach();
}

object<socket> httpt::open_connection() {
    // Every request gets a fresh TCP connection, either to the relay's web endpoint or to the
    // proxy.
    object<socket> connection(new socket(socket_kind::stream, endpoint_.address, endpoint_.port));
    connection->connect(static_cast<int>(timeout_));
    if (ssl_) {
        std::string target;
        {
            library_guard guard;
            // Copied under the lock because follow_server_header, on a GET thread, may rewrite
            // proxy_target_ while a POST thread connects.
            target = proxy_target_;
        }
        connect_through_proxy(connection, *auth_, target, timeout_, ssl_context_);
    }
    return connection;
}

xstd::http httpt::make_request(const std::string& method) const {
    tunnel_target target;
    {
        library_guard guard;
        // Copied under the lock for the same reason: follow_server_header may replace the target
        // between requests.
        target = target_;
    }
    xstd::http request = xstd::http::make_request(method, target.request_uri, 1, 1);
    request.add("Host", target.host_header);
    request.add("User-Agent", user_agent);
    request.add("Connection", "keep-alive");
    return request;
}

void httpt::set_up_download(bool first) {
    try {
        object<socket> connection = open_connection();
        tunnel_answer answer = auth_->make_auth(connection, make_request("GET"));
        follow_server_header(answer.head());
        // An answer without a length counts as endless. Example: Content-Length 100 with 40 body
        // bytes already read leaves download_left_ at 60 for the poller, while 40 of 40 leaves 0
        // and the next GET starts at once.
        const std::uint64_t size =
            answer.body_size().value_or(std::numeric_limits<std::uint64_t>::max());
        std::string body = answer.take_body();
        // Bytes past the announced length are dropped and never reach the sink.
        if (body.size() > size) body.resize(static_cast<std::size_t>(size));
        bool next_at_once = false;
        {
            library_guard guard;
            // close may have run while this thread blocked; the connection is then just released.
            if (closed_) return;
            // Only answers announcing zero bytes count; the ninth in a row (9 above
            // max_empty_answers) throws, and the catch below reports it.
            if (size == 0 && ++empty_answers_ > max_empty_answers) {
                MIRN_THROW_LOCATION_BECAUSE(
                    "mirn::httpt::down_thread",
                    (format("%1% GET answers in a row carried no bytes") % empty_answers_).str());
            }
            if (!body.empty()) {
                empty_answers_ = 0;
                const object<rptTransportSink> sink = sink_;
                // The sink is called with the lock held and may close the tunnel, hence the check
                // right after.
                if (sink) sink->received(body);
                if (closed_) return;
            }
            download_left_ = size - body.size();
            if (download_left_ == 0) {
                next_at_once = true;
            } else {
                // From here the poller reads the rest of this answer through download_event.
                connection->set_nonblocking(true);
                download_ = connection;
                poller_.add(connection->handle(), object<rptModuleSink>(this), mode_idle);
            }
        }
        // Started outside the lock, because the next GET's thread blocks on the network.
        if (next_at_once) start_task(true, false);
        if (first) {
            // The first POST starts before connect is woken, so connect's second wait covers it.
            start_task(false, true);
            download_ready_.post();
        }
    } catch (...) {
        task_failed(true, first, current_error_text(), current_cause());
    }
}

void httpt::follow_server_header(const xstd::http& answer) {
    if (answer.get("Server").empty()) return;
    library_guard guard;
    // Only a plain proxy's target is rewritten, that is with a proxy target and without SSL.
    if (proxy_target_.empty() || ssl_) return;
    std::string name;
    if (!name_destination_from_server_header(name, host_name_, http_resp(answer.serialize()))) return;
    // The new host keeps the old port: target "a:8080" with the name "b" becomes "b:8080".
    proxy_target_ = name + proxy_target_.substr(proxy_target_.rfind(':'));
    target_ = make_tunnel_target(endpoint_, proxy_target_, ssl_, id_, server_port_);
    log(tunnel_log, (format("request URI: [%1%]") % target_.request_uri).str());
}

void httpt::set_up_upload(bool first) {
    try {
        object<socket> connection = open_connection();
        // The POST's Content-Length is fixed before its bytes exist; flush_pending fills it with
        // what send queues, and it is at least post_budget_base.
        const std::int64_t budget = post_budget_base + random15() % post_budget_spread;
        xstd::http request = make_request("POST");
        request.add("Content-Length", std::to_string(budget));
        request.add("Content-Type", "application/octet-stream");
        request.add("Cache-Control", "private,max-age=0");
        // The POST's answer is not read here; it comes once the budget is used up, through
        // retired_event.
        auth_->make_auth(connection, request);
        {
            library_guard guard;
            if (closed_) return;
            budget_ = budget;
            connection->set_nonblocking(true);
            upload_ = connection;
            poller_.add(connection->handle(), object<rptModuleSink>(this), mode_idle);
            // From now on, fail reports a break to the sink.
            upload_connected_ = true;
            // Sends what send queued while no POST was open.
            flush_pending();
        }
        if (first) upload_ready_.post();
    } catch (...) {
        task_failed(false, first, current_error_text(), current_cause());
    }
}

void httpt::task_failed(bool download, bool first, const std::string& why,
                        const std::string& cause) {
    log(tunnel_log, (format("error: %1%") % why).str());
    {
        library_guard guard;
        // Only the first failure's cause is kept; that is the one connect reports.
        if (!failed_) failure_ = cause;
        failed_ = true;
    }
    fail(why);
    // Only a first set-up has connect waiting on it.
    if (!first) return;
    // A first GET that failed never started the first POST.
    if (download) download_ready_.post();
    // Posting here lets connect's waits end without running out their timeout.
    upload_ready_.post();
}

void httpt::send(const std::string& data) {
    library_guard guard;
    if (closed_) return;
    // Bytes are queued even with no POST open; set_up_upload flushes them once the next POST is
    // up.
    pending_ += data;
    try {
        flush_pending();
    } catch (...) {
        fail(current_error_text());
    }
}

void httpt::flush_pending() {
    // Example: budget_ 10 with 25 bytes pending sends 10, fills and retires the POST, and leaves
    // 15 in pending_; budget_ 30 sends all 25 and keeps 5.
    while (!pending_.empty() && upload_) {
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::int64_t>(budget_, std::int64_t(pending_.size())));
        upload_->send(std::string_view(pending_).substr(0, size));
        pending_.erase(0, size);
        budget_ -= static_cast<std::int64_t>(size);
        // Budget left means everything pending was taken.
        if (budget_ > 0) break;
        // The POST is full: its connection waits for the answer, the rest
        // waits for the next POST, which starts once the answer is there.
        retired_ = std::move(upload_);
        retired_answer_ = tunnel_answer();
        poller_.change(retired_->handle(),
                       retired_->has_pending_output() ? mode_output_pending : mode_idle);
    }
    if (!upload_) return;
    // The socket may keep part of what it was given; the poller then watches it for writing.
    const bool written = !upload_->has_pending_output();
    poller_.change(upload_->handle(), written ? mode_idle : mode_output_pending);
    if (written && pending_.empty()) {
        const object<rptTransportSink> sink = sink_;
        // ready is the sink's cue for more data, given only when nothing is queued or unsent.
        if (sink) sink->ready();
    }
}

void httpt::event(int socket_handle) {
    library_guard guard;
    if (closed_) return;
    try {
        // The retired POST is matched first; a handle matching no connection, as after drop, is
        // ignored.
        if (retired_ && socket_handle == retired_->handle()) {
            retired_event();
        } else if (upload_ && socket_handle == upload_->handle()) {
            upload_event();
        } else if (download_ && socket_handle == download_->handle()) {
            download_event();
        }
    } catch (...) {
        fail(current_error_text());
    }
}

void httpt::download_event() {
    const object<socket> connection = download_;
    // Each read asks for at most what is left of the answer, in pieces of at most read_chunk
    // bytes.
    for (int reads = 0; reads < max_reads_per_event; ++reads) {
        const std::size_t size = static_cast<std::size_t>(
            std::min<std::uint64_t>(download_left_, read_chunk));
        if (!connection->receive(receive_buffer_, size)) return;
        if (receive_buffer_.empty()) {
            MIRN_THROW_LOCATION_BECAUSE(
                "mirn::httpt::event",
                (format("the GET's connection ended %1% bytes before the answer's end") %
                 download_left_).str());
        }
        download_left_ -= receive_buffer_.size();
        empty_answers_ = 0;
        const object<rptTransportSink> sink = sink_;
        if (sink) sink->received(receive_buffer_);
        // The sink ran with the lock held and may have closed the tunnel or dropped this
        // connection; either way, reading stops.
        if (closed_ || download_ != connection) return;
        if (download_left_ == 0) {
            // The answer is complete: its connection goes and the next GET starts on its own
            // thread.
            drop(download_);
            start_task(true, false);
            return;
        }
    }
}

void httpt::upload_event() {
    flush_pending();
    if (!upload_) return;
    // Nothing may come back before the POST's body is complete.
    if (!upload_->receive(receive_buffer_, read_chunk)) return;
    // Whatever arrives means a break: either the connection's end, or the first line received,
    // quoted up to 120 characters.
    MIRN_THROW_LOCATION_BECAUSE(
        "mirn::httpt::event",
        receive_buffer_.empty()
            ? std::string("the POST's connection ended before its body was sent")
            : "the POST was answered before its body was sent: \"" +
                  loggable(receive_buffer_.substr(0, receive_buffer_.find('\r')), 120) + "\"");
}

void httpt::retired_event() {
    // The empty send only drives out output the socket still holds; while that is unfinished, the
    // socket waits to become writable.
    if (!retired_->send({})) {
        poller_.change(retired_->handle(), mode_output_pending);
        return;
    }
    poller_.change(retired_->handle(), mode_idle);
    if (!retired_->receive(receive_buffer_, read_chunk)) return;
    if (receive_buffer_.empty()) {
        MIRN_THROW_LOCATION_BECAUSE("mirn::httpt::event",
                                    "the POST's connection ended without an answer");
    }
    // push gathers the answer across events and is true only once it is complete.
    if (!retired_answer_.push(receive_buffer_)) return;
    // A full POST's answer must report success before the next POST starts.
    expect_ok(retired_answer_, "mirn::httpt::event", "a full POST");
    drop(retired_);
    start_task(false, false);
}

void httpt::drop(object<socket>& connection) {
    // An empty slot is left alone, so dropping twice does nothing.
    if (!connection) return;
    poller_.remove(connection->handle());
    connection = object<socket>();
}

void httpt::fail(const std::string& why) {
    object<rptTransportSink> sink;
    {
        library_guard guard;
        if (closed_) return;
        log(tunnel_log, (format("the tunnel broke: %1%") % why).str());
        // A tunnel whose POST never came up is not reported as broken; connect's throw covers that
        // case.
        if (upload_connected_) sink = sink_;
    }
    close();
    // broken is called after close, outside the lock.
    if (sink) sink->broken();
}

void httpt::close() {
    // Released after the lock has been left.
    object<rptTransportSink> old_sink;
    object<socket> old_download;
    object<socket> old_upload;
    object<socket> old_retired;
    library_guard guard;
    // closed_ makes later events, sends and set-ups return at once; a second close finds only
    // empty slots.
    closed_ = true;
    old_sink = std::move(sink_);
    for (object<socket>* connection : {&download_, &upload_, &retired_}) {
        if (*connection) poller_.remove((*connection)->handle());
    }
    old_download = std::move(download_);
    old_upload = std::move(upload_);
    old_retired = std::move(retired_);
}

void httpt::set_sink(object<rptTransportSink> sink) {
    library_guard guard;
    // The old sink ends up in the parameter and is released when the call returns.
    sink_.swap(sink);
}

}  // namespace mirn
