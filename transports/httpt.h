#pragma once
// httpt: the transport that carries the session's bytes over HTTP when a
// plain TCP connection to the relay is not possible. The relay's bytes
// arrive as the bodies of successive GET answers, the program's bytes leave
// as the bodies of successive POSTs, each on a connection of its own,
// directly to the relay's web endpoint or through a web proxy.
//
// Each request is set up by a thread of its own (connect and the request
// exchange block, within the time-out); the connection is then handed to the
// socket poller, which carries the bytes. State is guarded by the library
// lock; sink calls from the poller are made with it held.
//
// Sound where a naive tunnel would not be: the tunnel id is 63 random bits
// (a guessed id would let a stranger read the session); a connect that fails
// closes what it started before it throws; an answer or the end of the
// active POST's connection is a break (the bytes on it may be lost); a run
// of empty GET answers ends the tunnel.

#include <cstdint>
#include <memory>
#include <string>

#include "core/exception.h"
#include "core/object.h"
#include "core/semaphore.h"
#include "rpt/poller.h"
#include "rpt/socket.h"
#include "rpt/transport.h"
#include "transports/httpt_password.h"
#include "transports/ip_endpoint.h"
#include "transports/proxy_auth.h"
#include "transports/ssl_ctx.h"
#include "transports/tunnel_answer.h"
#include "transports/tunnel_target.h"


namespace mirn {

class tunnel_task;

class httpt : public rptModuleSink, public rptTransport {
public:
    static constexpr std::size_t read_chunk = 16384;
    // GET answers in a row without a byte before the tunnel counts as
    // broken: a relay (or proxy) that answers empty at once would otherwise
    // be asked again as fast as the network allows, for ever.
    static constexpr int max_empty_answers = 8;
    // A POST carries 500000 bytes and a random few more (0 to 32767).
    static constexpr std::int64_t post_budget_base = 500000;
    static constexpr std::int64_t post_budget_spread = 500000;
    static constexpr const char* user_agent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";

    // Uses the process's socket poller. `credentials` answers a proxy that
    // asks for a password; may be empty.
    httpt(object<rptTransportSink> sink, object<httpt_password> credentials);
    httpt(object<rptTransportSink> sink, object<httpt_password> credentials, rptModule& poller);
    ~httpt() override = default;

    // Sets up the tunnel: returns once both directions are ready. `endpoint`
    // is the relay's web endpoint, or the proxy when `proxy_target` (the
    // relay as the proxy must reach it, "host:port") is not empty;
    // `server_port` is named in the tunnel path. A failure closes the tunnel
    // and throws code 20005 naming "mirn::httpt::connect" with the set-up's
    // reason ("HTTP tunnel connection failed: ..."), as does no answer
    // within `timeout_seconds`.
    void connect(std::int64_t timeout_seconds, std::uint16_t server_port,
                 const ip_endpoint& endpoint, const std::string& proxy_target,
                 const std::string& host_name);
    // Before connect: every request goes inside SSL to the proxy target,
    // through the proxy's CONNECT ("httpt-https"); `context` as ssl_connect
    // takes it.
    void use_ssl(object<ssl_ctx> context) {
        ssl_ = true;
        ssl_context_ = std::move(context);
    }

    // The tunnel's id, as its path names it.
    std::uint64_t id() const { return id_; }

    void send(const std::string& data) override;
    void close() override;
    void set_sink(object<rptTransportSink> sink) override;
    void event(int socket_handle) override;

private:
    friend class tunnel_task;

    // The transfer threads' work.
    void set_up_download(bool first);
    void set_up_upload(bool first);
    void start_task(bool download, bool first);
    object<socket> open_connection();
    xstd::http make_request(const std::string& method) const;
    // Through a plain proxy: a "Server" header whose second word names a
    // host becomes the target of the later requests.
    void follow_server_header(const xstd::http& answer);
    // A transfer thread failed (`why` in full, `cause` as a person reads
    // it): the tunnel breaks; a first one wakes connect.
    void task_failed(bool download, bool first, const std::string& why, const std::string& cause);

    // Under the library lock, from the poller.
    void download_event();
    void upload_event();
    void retired_event();
    void flush_pending();
    // Closes the tunnel and tells the sink that it broke (once it was up).
    void fail(const std::string& why);
    void drop(object<socket>& connection);

    rptModule& poller_;
    const object<httpt_password> credentials_;
    semaphore download_ready_{1, 0};
    semaphore upload_ready_{1, 0};

    // Set by connect before the first thread starts; read-only afterwards.
    std::uint64_t id_ = 0;
    std::uint16_t server_port_ = 0;
    std::string host_name_;
    ip_endpoint endpoint_;
    std::int64_t timeout_ = 0;
    std::unique_ptr<proxy_auth> auth_;  // guards itself
    bool ssl_ = false;
    object<ssl_ctx> ssl_context_;

    // Guarded by the library lock. A proxy's answer may name another target
    // (a load balancer's host) for the later requests.
    std::string proxy_target_;
    tunnel_target target_;
    object<rptTransportSink> sink_;
    object<socket> download_;
    object<socket> upload_;
    object<socket> retired_;        // a POST whose body is sent, waiting for its answer
    tunnel_answer retired_answer_;
    std::string pending_;           // bytes for the next POST
    std::int64_t budget_ = 0;       // bytes the current POST may still carry
    std::uint64_t download_left_ = 0;
    int empty_answers_ = 0;
    bool failed_ = false;
    std::string failure_;  // what the first failed set-up said
    bool closed_ = false;
    bool upload_connected_ = false;
    std::string receive_buffer_;
};

}  // namespace mirn
