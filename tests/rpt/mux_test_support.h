#pragma once
// Helpers of the framing, multiplexer and RPC tests: an in-memory transport,
// sinks that record what they are told, and a capture of the log.

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "core/object.h"
#include "rpt/rpc_wrapper.h"
#include "rpt/transport.h"
#include "tests/core/log_capture.h"

namespace mux_test {

// A transport in memory: records what is sent and whether it was closed; the
// test plays the far side through deliver() and fail().
class memory_transport : public rptTransport {
public:
    ~memory_transport() override = default;

    void send(const std::string& data) override {
        std::lock_guard guard(lock_);
        sent_.push_back(data);
    }
    void close() override {
        mirn::object<rptTransportSink> sink;
        std::lock_guard guard(lock_);
        ++closes_;
        sink.swap(sink_);
    }
    void set_sink(mirn::object<rptTransportSink> sink) override {
        std::lock_guard guard(lock_);
        sink_.swap(sink);
    }

    // The far side sent `data`; returns false when no sink listens.
    bool deliver(const std::string& data) {
        const mirn::object<rptTransportSink> sink = current_sink();
        if (!sink) return false;
        sink->received(data);
        return true;
    }
    // The connection broke.
    void fail() {
        const mirn::object<rptTransportSink> sink = current_sink();
        close();
        if (sink) sink->broken();
    }

    std::vector<std::string> sent() const {
        std::lock_guard guard(lock_);
        return sent_;
    }
    std::string sent_bytes() const {
        std::lock_guard guard(lock_);
        std::string all;
        for (const auto& chunk : sent_) all += chunk;
        return all;
    }
    void clear_sent() {
        std::lock_guard guard(lock_);
        sent_.clear();
    }
    int closes() const {
        std::lock_guard guard(lock_);
        return closes_;
    }

private:
    mirn::object<rptTransportSink> current_sink() const {
        std::lock_guard guard(lock_);
        return sink_;
    }

    mutable std::mutex lock_;
    mirn::object<rptTransportSink> sink_;
    std::vector<std::string> sent_;
    int closes_ = 0;
};

// Records every event in order: the data of `received`, "<broken>", "<ready>".
class event_recorder : public rptTransportSink {
public:
    static constexpr const char* broken_mark = "<broken>";
    static constexpr const char* ready_mark = "<ready>";

    explicit event_recorder(bool throw_on_receive = false) : throw_on_receive_(throw_on_receive) {}
    ~event_recorder() override = default;

    void received(const std::string& data) override {
        add(data);
        if (throw_on_receive_) throw std::runtime_error("the sink refused the data");
    }
    void broken() override { add(broken_mark); }
    void ready() override { add(ready_mark); }

    std::vector<std::string> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }
    // The events without the ready marks.
    std::vector<std::string> events_but_ready() const {
        std::vector<std::string> all = events();
        std::erase(all, std::string(ready_mark));
        return all;
    }
    std::size_t count() const {
        std::lock_guard guard(lock_);
        return events_.size();
    }
    int broken_count() const {
        std::lock_guard guard(lock_);
        return static_cast<int>(std::count(events_.begin(), events_.end(), broken_mark));
    }

private:
    void add(std::string event) {
        std::lock_guard guard(lock_);
        events_.push_back(std::move(event));
    }

    const bool throw_on_receive_;
    mutable std::mutex lock_;
    std::vector<std::string> events_;
};

// An RPC sink that answers "echo:" + request (or throws for a request
// "throw") and records breaks and unexpected answers.
class rpc_recorder : public rpcWrapperSink {
public:
    ~rpc_recorder() override = default;

    void handle(std::string& result, const std::string& request) override {
        if (request == "throw") throw std::runtime_error("the handler refused the call");
        result = "echo:" + request;
        std::lock_guard guard(lock_);
        ++handled_;
    }
    void broken() override {
        std::lock_guard guard(lock_);
        ++broken_;
    }
    void unexpected_answer(int call_number) override {
        std::lock_guard guard(lock_);
        unexpected_.push_back(call_number);
    }

    int broken_count() const {
        std::lock_guard guard(lock_);
        return broken_;
    }
    int handled() const {
        std::lock_guard guard(lock_);
        return handled_;
    }
    std::vector<int> unexpected() const {
        std::lock_guard guard(lock_);
        return unexpected_;
    }

private:
    mutable std::mutex lock_;
    int broken_ = 0;
    int handled_ = 0;
    std::vector<int> unexpected_;
};

// The log lines written while it lives.
using log_capture = qor_test::log_capture;

}  // namespace mux_test
