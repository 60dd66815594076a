#pragma once
// The relay's side of a control connection, for end-to-end tests: sub-channel
// handlers that a test hangs on an rptSRMux_peer, and recording sinks for the
// program's side. All relay handlers run on the connection's delivery thread
// with the library lock held; what they record is read by the test thread
// under their own mutex.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/packet.h"
#include "rpt/downloader.h"
#include "rpt/message_transport.h"
#include "rpt/rpc_wrapper.h"
#include "rpt/transport.h"

namespace relay_test {

// Answers control calls with "<name>:<request>"; a request "slow" is answered
// only after 1.5 s. Counts the peer's keep-alives (answers to call 0).
class rpc_answerer : public rpcWrapperSink {
public:
    explicit rpc_answerer(std::string name) : name_(std::move(name)) {}
    void handle(std::string& result, const std::string& request) override;
    void unexpected_answer(int call_number) override;
    int keep_alives() const { return keep_alives_; }

private:
    const std::string name_;
    std::atomic<int> keep_alives_{0};
};

// Sub-channel 1 of the relay: reads session handshakes. A request naming
// "Port: 2" is redirected to `redirect_target` and the next request is read;
// a request with the id and the key digest of the session it knows is
// answered 200 together with "welcome", and from then on every byte is
// echoed; anything else is answered 404.
class session_handler : public rptTransportSink {
public:
    static constexpr const char* redirect_target = "relay2.example:4000";
    static constexpr const char* welcome = "welcome";

    session_handler(std::string session_id, std::string key);
    void attach(mirn::object<rptTransport> transport);

    void received(const std::string& data) override;
    void broken() override {}
    void ready() override {}

    std::vector<std::string> requests() const;

private:
    std::string answer(const std::string& request);

    const std::string id_line_;
    const std::string key_line_;
    mutable std::mutex record_lock_;
    std::vector<std::string> requests_;
    // Guarded by the library lock.
    mirn::object<rptTransport> transport_;
    std::string input_;
    bool piped_ = false;
};

// Sub-channel 3 of the relay: serves downloads by name. "good" sends
// "hello " and "world" and completes; "big" sends 6 bytes and completes;
// "slow" and "stalled" send "part" and nothing more; others get the error
// "no such file". Records the client's messages as "command name".
class download_server : public rptTransportSink {
public:
    void attach(mirn::object<rptTransport> transport);

    void received(const std::string& message) override;
    void broken() override {}
    void ready() override {}

    std::vector<std::string> requests() const;

private:
    void send(const std::vector<std::string>& values);

    mutable std::mutex record_lock_;
    std::vector<std::string> requests_;
    mirn::object<rptTransport> transport_;  // guarded by the library lock
};

// Records the downloads' events as "data name:bytes", "error name:text",
// "cancelled name", "complete name".
class download_recorder : public SRDownloaderSink {
public:
    void data(const std::string& file_name, const std::string& bytes) override;
    void error(const std::string& file_name, const std::string& text) override;
    void cancelled(const std::string& file_name) override;
    void complete(const std::string& file_name) override;
    std::vector<std::string> events() const;

private:
    void record(std::string event);

    mutable std::mutex lock_;
    std::vector<std::string> events_;
};

// Records named messages as "name:first string of the payload".
class message_recorder : public rptMsgSink {
public:
    void broken() override {}
    void message(mirn::object<rptMsg> from, const std::string& name,
                 mirn::packet& payload) override;
    void ready() override {}
    std::vector<std::string> messages() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> messages_;
};

}  // namespace relay_test
