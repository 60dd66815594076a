#pragma once
// wininet: the transport that carries the session through the system's HTTP
// stack (libcurl) to the relay's tunnel script, with the proxy that proxy
// discovery names and the credentials source answering its password
// questions. Like the HTTP tunnel, the relay's bytes come as the bodies of
// GET answers and the program's leave as the bodies of POSTs of 500000 to
// 999999 bytes.
//
// All network work runs on two transfer threads, one per direction, each
// with its own libcurl handle; a request whose length is used up is followed
// by the next on the same handle (and so the same kept-alive connection).
// The upload thread first fetches "/cgi-bin/ok.cgi", so that a proxy's
// authentication is settled before a POST's body flows.
//
// Sound where the original design was not: HTTPS certificates are verified
// (a failure names the cause); a connect that fails closes the threads it
// started; a POST whose answer is not 200, and a run of empty GET answers,
// break the transport.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/object.h"
#include "core/semaphore.h"
#include "rpt/transport.h"
#include "transports/curl_easy.h"
#include "transports/curl_proxy_login.h"
#include "transports/httpt_password.h"

namespace mirn {

class wininet_task;

class wininet : public rptTransport {
public:
    static constexpr std::int64_t post_budget_base = 500000;
    static constexpr std::int64_t post_budget_spread = 500000;
    // GET answers in a row without a byte before the transport counts as
    // broken: a relay or proxy answering empty at once would be asked again
    // as fast as the network allows, for ever.
    static constexpr int max_empty_answers = 8;
    static constexpr const char* user_agent = "QORGlint";

    // `proxy` ("host:port", or "" for none) and `trust` as curl_route takes
    // them; `credentials` may be empty.
    wininet(object<rptTransportSink> sink, std::string proxy, object<ssl_ctx> trust,
            object<httpt_password> credentials);
    ~wininet() override;

    // Sets up both directions to http(s)://host:port and returns once the
    // first POST is under way. A "Server" header of the first GET answer
    // whose second word names the relay makes `original` (the destination
    // as first given) or the load balancer's name the host of the later
    // requests. A failure, or no success within
    // `timeout_seconds`, closes the transport and throws code 20005 naming
    // "mirn::wininet::connect" with the reason.
    void connect(std::int64_t timeout_seconds, const std::string& host, std::uint16_t port,
                 std::uint16_t server_port, bool secure, const std::string& original);

    void send(const std::string& data) override;
    void close() override;
    void set_sink(object<rptTransportSink> sink) override;

private:
    friend class wininet_task;

    void start_task(bool download, bool first);
    void run_download(bool first);
    void run_upload(bool first);
    // The first GET's head arrived (with `server`, its "Server" header):
    // the first POST may start.
    void download_connected(bool first, const std::string& server);
    // The URL of the tunnel (or of "/cgi-bin/ok.cgi") on the current host.
    std::string url(bool ok_script) const;
    // Bytes for the POST's body (at most `room`), waiting for them; none
    // once the transport is closed.
    std::string take_pending(std::size_t room);
    // A transfer thread failed (`why` in full, `cause` as a person reads
    // it): the transport breaks; a first one wakes connect.
    void task_failed(bool download, bool first, const std::string& why, const std::string& cause);
    static void wake(semaphore& signal);
    void set_connected();
    void fail(const std::string& why);

    curl_route route_;  // its time-out is set by connect, before the threads start
    std::unique_ptr<curl_proxy_login> login_;  // guards itself
    semaphore status_signal_{1, 0};
    semaphore data_signal_{1, 0};
    std::atomic<bool> closed_flag_{false};  // mirrors closed_ for libcurl's callbacks

    // Set by connect before the first thread starts; read-only afterwards.
    std::string scheme_;
    std::string port_part_;   // ":port"
    std::string path_;        // the tunnel path
    std::string original_;

    // Guarded by the library lock.
    std::string host_;
    object<rptTransportSink> sink_;
    std::string pending_;
    bool connected_ = false;
    bool closed_ = false;
    bool failed_ = false;
    std::string failure_;
};

}  // namespace mirn
