#pragma once
// A transport in memory for the fuzz targets of receive paths: it counts
// what is sent and lets the target play the far side.

#include <cstddef>
#include <string>
#include <vector>

#include "core/object.h"
#include "rpt/transport.h"

namespace qor_fuzz {

class memory_transport : public rptTransport {
public:
    ~memory_transport() override = default;

    void send(const std::string& data) override {
        ++sends;
        last_sent = data;
        sent.push_back(data);
    }
    void close() override {
        closed = true;
        mirn::object<rptTransportSink> dropped;
        dropped.swap(sink_);
    }
    void set_sink(mirn::object<rptTransportSink> sink) override { sink_.swap(sink); }

    // The far side sent `data`.
    void deliver(const std::string& data) {
        const mirn::object<rptTransportSink> sink = sink_;
        if (sink) sink->received(data);
    }

    std::size_t sends = 0;
    std::string last_sent;
    std::vector<std::string> sent;
    bool closed = false;

private:
    mirn::object<rptTransportSink> sink_;
};

// Counts what a transport delivers.
class counting_sink : public rptTransportSink {
public:
    ~counting_sink() override = default;
    void received(const std::string& data) override { bytes += data.size(); }
    void broken() override { ++breaks; }
    void ready() override {}

    std::size_t bytes = 0;
    int breaks = 0;
};

// Keeps what a transport delivers.
class memory_sink : public rptTransportSink {
public:
    ~memory_sink() override = default;
    void received(const std::string& data) override { bytes += data; }
    void broken() override { ++broken_calls; }
    void ready() override {}

    std::string bytes;
    int broken_calls = 0;
};

}  // namespace qor_fuzz
