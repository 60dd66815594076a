#pragma once
// Test doubles for layers that sit on a transport: an in-memory transport
// that records what is sent through it and lets the test deliver events to
// its sink, and a sink that records what it is told.

#include <mutex>
#include <string>
#include <vector>

#include "core/object.h"
#include "rpt/transport.h"

namespace transport_test {

class recording_transport : public rptTransport {
public:
    // Records `data`; throws code 20005 once closed or while sends are made to fail.
    void send(const std::string& data) override;
    void close() override;
    void set_sink(mirn::object<rptTransportSink> sink) override;

    // Events of the network below, delivered to the current sink (if any).
    void deliver(const std::string& data);
    void deliver_broken();
    void deliver_ready();

    void fail_sends(bool fail);
    std::vector<std::string> sent() const;
    bool closed() const;
    int close_calls() const;

private:
    mirn::object<rptTransportSink> current_sink() const;

    mutable std::mutex lock_;
    mirn::object<rptTransportSink> sink_;
    std::vector<std::string> sent_;
    bool closed_ = false;
    bool fail_sends_ = false;
    int close_calls_ = 0;
};

class recording_sink : public rptTransportSink {
public:
    void received(const std::string& data) override;
    void broken() override;
    void ready() override;

    // The next received() throws, as a failing upper layer would.
    void throw_on_receive() { throw_on_receive_ = true; }
    std::vector<std::string> chunks() const;
    // The bytes received so far, counted without copying them.
    std::size_t received_size() const;
    int broken_calls() const;
    int ready_calls() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> chunks_;
    std::size_t received_size_ = 0;
    int broken_calls_ = 0;
    int ready_calls_ = 0;
    bool throw_on_receive_ = false;
};

}  // namespace transport_test
