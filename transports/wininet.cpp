/*
 * Carries a byte stream over HTTP through libcurl using two detached threads. A download thread
 * repeats GETs on the tunnel URL and hands each answer's body to the sink; an upload thread sends
 * queued bytes as POST bodies of randomised length. connect starts the download thread and waits
 * on status_signal_: the first GET's head starts the upload thread, and the first POST read marks
 * the transport connected. send appends to pending_ and posts data_signal_, which take_pending
 * waits on. Shared fields are guarded by library_guard, and close or either thread's failure stops
 * both loops through closed_ and closed_flag_.
 */
#include "transports/wininet.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "core/exception.h"
#include "core/format.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/log.h"
#include "core/random.h"
#include "core/thread.h"
#include "rpt/error_text.h"
#include "transports/curl_exchange.h"
#include "transports/destination_naming.h"
#include "transports/error_cause.h"
#include "transports/random_bytes.h"
#include "transports/tunnel_target.h"

namespace mirn {
namespace {

constexpr log_category layer_log{"WinINet layer"};
constexpr log_category thread_log{"WinINet connect thread"};
// How long the upload thread waits for bytes before it looks again whether
// the transport is still open.
constexpr std::uint64_t data_wait_ms = 5000;
// libcurl's buffers: large enough that a read or a write moves a good part
// of a POST or a GET answer at once.
constexpr long receive_buffer_bytes = 256 * 1024;
constexpr long upload_buffer_bytes = 256 * 1024;

// Eight random bytes read as an integer with the top bit masked off, so the id lies in 0..2^63-1.
std::uint64_t random_id() {
    const std::string bytes = random_bytes(sizeof(std::uint64_t));
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value & std::numeric_limits<std::int64_t>::max();
}

// The body of one POST: what the read callback gave libcurl is kept until
// the answer, so a rewind (an authentication round) sends the same bytes.
struct post_body {
    // Supplies new bytes, at most the given count; an empty result makes read_post abort the POST.
    std::function<std::string(std::size_t)> take;
    std::function<void()> started;
    // The POST's declared length; read_post hands out exactly this many bytes and then returns 0.
    std::int64_t budget;
    // Every byte handed out so far, kept so seek_post can rewind into it; offset is the next byte
    // libcurl reads.
    std::string sent{};
    std::size_t offset = 0;
    bool reported = false;
};

// New bytes are taken only once libcurl has read every kept one, so after a rewind the kept bytes
// are replayed first. With budget 100, 60 bytes kept, offset rewound to 0 and room 64: this call
// returns those 60, and the next takes at most 40 new ones.
std::size_t read_post(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* body = static_cast<post_body*>(data);
    const std::size_t room = size * count;
    if (!body->reported) {
        body->reported = true;
        // started fires on the first call only; the upload uses it to mark the transport
        // connected.
        body->started();
    }
    if (body->offset == body->sent.size()) {
        const std::size_t left = static_cast<std::size_t>(body->budget) - body->sent.size();
        if (left == 0) return 0;
        const std::string bytes = body->take(std::min(room, left));
        // An empty take, as take_pending gives once the transport is closed, aborts the transfer
        // instead of sending fewer bytes than declared.
        if (bytes.empty()) return CURL_READFUNC_ABORT;
        body->sent += bytes;
    }
    const std::size_t length = std::min(room, body->sent.size() - body->offset);
    std::memcpy(buffer, body->sent.data() + body->offset, length);
    body->offset += length;
    return length;
}

// Rewinds only from the start and only within bytes already handed out: SEEK_SET to 0 replays the
// whole body, while any other origin, a negative offset or one past `sent` tells libcurl it cannot
// seek.
int seek_post(void* data, curl_off_t offset, int origin) {
    auto* body = static_cast<post_body*>(data);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > body->sent.size()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    body->offset = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

}  // namespace

// One direction's transfer thread; it holds the transport until it ends.
class wininet_task : public thread {
public:
    // Each task holds the transport through its own object<wininet> for as long as the thread
    // runs.
    wininet_task(object<wininet> transport, bool download, bool first)
        : thread(true, "WinINet connect thread"),
          transport_(std::move(transport)),
          download_(download),
          first_(first) {}

protected:
    void run() override {
        if (download_) {
            transport_->run_download(first_);
        } else {
            transport_->run_upload(first_);
        }
    }

private:
    const object<wininet> transport_;
    const bool download_;
    const bool first_;
};

// A curl_proxy_login exists only when a proxy is set; otherwise login_ stays null and is passed as
// null to each curl_exchange.
wininet::wininet(object<rptTransportSink> sink, std::string proxy, object<ssl_ctx> trust,
                 object<httpt_password> credentials)
    : route_{std::move(proxy), std::move(trust)},
      login_(route_.proxy.empty() ? nullptr
                                  : std::make_unique<curl_proxy_login>(std::move(credentials),
                                                                       route_.proxy)),
      sink_(std::move(sink)) {
    curl_global_setup();
}

wininet::~wininet() = default;

void wininet::connect(std::int64_t timeout_seconds, const std::string& host, std::uint16_t port,
                      std::uint16_t server_port, bool secure, const std::string& original) {
    // A time-out below 1 s is raised to 1, and the same value goes to libcurl's connection
    // attempts through route_.
    const std::int64_t timeout = std::max<std::int64_t>(timeout_seconds, 1);
    route_.connect_timeout_seconds = timeout;
    scheme_ = secure ? "https://" : "http://";
    port_part_ = ":" + std::to_string(port);
    path_ = tunnel_path(random_id(), server_port);
    original_ = original;
    {
        library_guard guard;
        host_ = host;
    }
    log(layer_log, (format("tunnel URL: [%1%], proxy: [%2%]") % url(false) %
                    (route_.proxy.empty() ? std::string("none") : route_.proxy)).str());
    // Only the download thread starts here; it starts the upload thread when its first GET's head
    // arrives.
    start_task(true, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    // Ends on connected_, a recorded failure or the deadline, with a failure's text taking
    // precedence over the time-out. Each wait lasts until the deadline plus 1 ms at most, and a
    // posted status_signal_ ends it sooner.
    for (;;) {
        std::string why;
        {
            library_guard guard;
            if (connected_) return;
            if (failed_) why = failure_;
        }
        const auto now = std::chrono::steady_clock::now();
        if (why.empty() && now >= deadline) {
            why = (format("no connection within %1% s") % timeout).str();
        }
        if (!why.empty()) {
            // Closing before the throw stops both threads, so no transfer outlives a failed
            // connect.
            close();
            MIRN_THROW_LOCATION_BECAUSE("mirn::wininet::connect", why);
        }
        status_signal_.wait_ms(static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
    }
}

std::string wininet::url(bool ok_script) const {
    library_guard guard;
    return scheme_ + host_ + port_part_ + (ok_script ? std::string("/cgi-bin/ok.cgi") : path_);
}

// Detached, so nothing joins the thread; the task's own object<wininet> keeps the transport alive
// while it runs.
void wininet::start_task(bool download, bool first) {
    (new wininet_task(object<wininet>(this), download, first))->detach();
}

void wininet::run_download(bool first) {
    try {
        curl_easy easy(route_);
        curl_exchange exchange(easy, login_.get(), &closed_flag_);
        easy.set(CURLOPT_HTTPGET, 1L);
        easy.set(CURLOPT_BUFFERSIZE, receive_buffer_bytes);
        easy.set(CURLOPT_USERAGENT, user_agent);
        easy.set_headers({"Cache-Control: no-cache", "Pragma: no-cache"});
        // Runs under the lock, so close cannot clear the sink between the check of closed_ and the
        // delivery; false reports the closed transport to curl_exchange.
        const curl_exchange::body_function deliver = [this](std::string_view bytes) {
            library_guard guard;
            if (closed_) return false;
            const object<rptTransportSink> sink = sink_;
            if (sink) sink->received(std::string(bytes));
            return true;
        };
        bool waiting_for_first = first;
        // Only the first head of a first task reports the connection; later GETs in the loop
        // report nothing.
        const curl_exchange::head_function head = [&] {
            if (!waiting_for_first) return;
            waiting_for_first = false;
            download_connected(true, exchange.server());
        };
        // Counts consecutive GET answers without a body; an answer with bytes resets it, and
        // passing max_empty_answers fails the download.
        int empty_answers = 0;
        for (;;) {
            const std::string target = url(false);
            easy.set(CURLOPT_URL, target.c_str());
            log(thread_log, "==> sending main GET request ...");
            const long status = exchange.run("mirn::wininet::download", deliver, head);
            if (status != 200) {
                MIRN_THROW_LOCATION_BECAUSE("mirn::wininet::download",
                                            (format("the GET was answered with status %1%") % status).str());
            }
            if (exchange.body_bytes() > 0) {
                empty_answers = 0;
            } else if (++empty_answers > max_empty_answers) {
                MIRN_THROW_LOCATION_BECAUSE(
                    "mirn::wininet::download",
                    (format("%1% GET answers in a row carried no bytes") % empty_answers).str());
            }
            // Checked after each GET, so a close ends the loop instead of starting another
            // request.
            if (closed_flag_) return;
        }
    } catch (...) {
        // Every failure of this thread, the throws above included, ends here and closes the
        // transport.
        task_failed(true, first, current_error_text(), current_cause());
    }
}

// For the first connection, a Server header from the relay may name the real destination; it is
// wrapped in a minimal 200 answer for name_destination_from_server_header, and a host it yields
// replaces host_ for all later URLs.
void wininet::download_connected(bool first, const std::string& server) {
    log(thread_log, "download thread connected");
    if (!first) return;
    std::string host;
    if (!server.empty() &&
        name_destination_from_server_header(host, original_,
                                            http_resp("HTTP/1.1 200 OK\r\nServer: " + server + "\r\n\r\n"))) {
        log(thread_log, (format("server address set to [%1%]") % host).str());
        library_guard guard;
        host_ = host;
    }
    // The upload thread starts only after host_ may have changed, so its URLs already use the
    // named destination.
    start_task(false, true);
}

void wininet::run_upload(bool first) {
    try {
        curl_easy easy(route_);
        curl_exchange exchange(easy, login_.get(), &closed_flag_);
        easy.set(CURLOPT_USERAGENT, user_agent);
        // A proxy that asks for a password does so here, before a body flows.
        log(thread_log, "forcing authentication for POST");
        const std::string ok_url = url(true);
        easy.set(CURLOPT_URL, ok_url.c_str());
        easy.set(CURLOPT_HTTPGET, 1L);
        // Only the status counts; the body is dropped.
        const long ok_status =
            exchange.run("mirn::wininet::upload", [](std::string_view) { return true; });
        if (ok_status != 200) {
            MIRN_THROW_LOCATION_BECAUSE(
                "mirn::wininet::upload",
                (format("/cgi-bin/ok.cgi was answered with status %1%") % ok_status).str());
        }
        const std::string tunnel_url = url(false);
        easy.set(CURLOPT_URL, tunnel_url.c_str());
        easy.set(CURLOPT_POST, 1L);
        easy.set(CURLOPT_UPLOAD_BUFFERSIZE, upload_buffer_bytes);
        // "Expect:" with no value removes libcurl's Expect header, so the body goes out without
        // waiting for a 100 Continue.
        easy.set_headers({"Expect:", "Content-Type: application/octet-stream",
                          "Cache-Control: private,max-age=0"});
        bool starting = first;
        for (;;) {
            // Each POST gets a fresh length: post_budget_base plus a remainder below
            // post_budget_spread, built from two random15 values as high * 32768 + low.
            const std::int64_t budget =
                post_budget_base + (std::int64_t(random15()) * 32768 + random15()) % post_budget_spread;
            // The body lives on this round's stack; READDATA and SEEKDATA are pointed at it each
            // round, so libcurl never reads the body of an earlier POST.
            post_body body{[this](std::size_t room) { return take_pending(room); },
                           [&] {
                               if (!starting) return;
                               starting = false;
                               set_connected();
                           },
                           budget, {}, 0, false};
            // The declared size equals the budget, which read_post fills exactly unless the
            // transfer aborts.
            easy.set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(budget));
            easy.set(CURLOPT_READFUNCTION, &read_post);
            easy.set(CURLOPT_READDATA, static_cast<void*>(&body));
            easy.set(CURLOPT_SEEKFUNCTION, &seek_post);
            easy.set(CURLOPT_SEEKDATA, static_cast<void*>(&body));
            log(thread_log, (format("upload thread connected: sending %1% bytes") % budget).str());
            const long status =
                exchange.run("mirn::wininet::upload", [](std::string_view) { return true; });
            // A close during the POST ends the thread without reporting a failure.
            if (closed_flag_) return;
            // The end of a POST that the relay did not take is a break: the
            // bytes on it may be lost.
            if (status != 200) {
                MIRN_THROW_LOCATION_BECAUSE(
                    "mirn::wininet::upload",
                    (format("a full POST was answered with status %1%") % status).str());
            }
            log(thread_log, (format("result for POST: %1%") % status).str());
        }
    } catch (...) {
        task_failed(false, first, current_error_text(), current_cause());
    }
}

// Blocks until bytes are queued or the transport closes, looking again at least every
// data_wait_ms; returns at most `room` bytes from the front of pending_, and tells the sink
// through ready, under the lock, when that empties the queue.
std::string wininet::take_pending(std::size_t room) {
    for (;;) {
        {
            library_guard guard;
            if (closed_) return {};
            if (!pending_.empty()) {
                std::string bytes = pending_.substr(0, room);
                pending_.erase(0, bytes.size());
                if (pending_.empty()) {
                    const object<rptTransportSink> sink = sink_;
                    if (sink) sink->ready();
                }
                return bytes;
            }
        }
        data_signal_.wait_ms(data_wait_ms);
    }
}

// Ignored after close, so a POST that begins after a failure cannot mark a broken transport
// connected.
void wininet::set_connected() {
    {
        library_guard guard;
        if (closed_) return;
        connected_ = true;
    }
    log(layer_log, "connection established");
    wake(status_signal_);
}

// Only the first failure's cause is kept in failure_, which connect reports; a first task's
// failure also wakes connect so that it throws without waiting for the deadline.
void wininet::task_failed(bool download, bool first, const std::string& why,
                          const std::string& cause) {
    log(thread_log, (format("connection error for %1%: %2%") % (download ? "download" : "upload") %
                     why).str());
    {
        library_guard guard;
        if (!failed_) failure_ = cause;
        failed_ = true;
    }
    fail(why);
    if (first) wake(status_signal_);
}

// The sink hears broken only if the transport had connected. A fail after close does nothing, so
// when both threads fail, only the first reports.
void wininet::fail(const std::string& why) {
    object<rptTransportSink> sink;
    {
        library_guard guard;
        if (closed_) return;
        log(layer_log, (format("connection broken: %1%") % why).str());
        if (connected_) sink = sink_;
    }
    close();
    if (sink) sink->broken();
}

// Data sent after close is dropped; otherwise it queues in pending_ and data_signal_ wakes the
// upload thread.
void wininet::send(const std::string& data) {
    {
        library_guard guard;
        if (closed_) return;
        pending_ += data;
    }
    wake(data_signal_);
}

void wininet::close() {
    object<rptTransportSink> old_sink;  // released after the lock is left
    {
        library_guard guard;
        // closed_ is read under the lock by the callbacks, and closed_flag_ is handed to each
        // curl_exchange; both are set together.
        closed_ = true;
        closed_flag_ = true;
        old_sink = std::move(sink_);
        pending_.clear();
    }
    // Both semaphores are posted, so a waiting take_pending or connect sees the close at once.
    wake(data_signal_);
    wake(status_signal_);
}

// After close the new sink is refused, so a closed transport never calls a sink again; the
// swapped-out sink is released with the parameter, after the lock is left.
void wininet::set_sink(object<rptTransportSink> sink) {
    library_guard guard;
    if (!closed_) sink_.swap(sink);
}

void wininet::wake(semaphore& signal) {
    try {
        signal.post();
    } catch (const mirn::exception&) {
        // Already posted: the waiter wakes anyway.
    }
}

}  // namespace mirn
