#pragma once
// Helpers of the socket tests: loopback connections on kernel-chosen ports,
// a transport sink that records what it is told, and waits with a deadline.

#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/object.h"
#include "rpt/socket.h"
#include "rpt/socket_settings.h"
#include "rpt/transport.h"

namespace socket_test {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a passing test never waits for it.
constexpr auto deadline = 20s;

// Polls `done` until it holds or the deadline passes; returns its last value.
inline bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline mirn::object<mirn::socket> stream_socket(std::uint16_t port = 0) {
    return mirn::object<mirn::socket>(
        new mirn::socket(mirn::socket_kind::stream, INADDR_LOOPBACK, port));
}

inline mirn::object<mirn::socket> listening_socket(int backlog = 4) {
    auto listener = stream_socket();
    listener->listen(backlog);
    return listener;
}

// Both ends of one loopback connection.
struct connection {
    mirn::object<mirn::socket> client;
    mirn::object<mirn::socket> server;
};

inline connection connect_through(const mirn::object<mirn::socket>& listener) {
    connection c;
    c.client = stream_socket(listener->local_port());
    c.client->connect(5);
    c.server = listener->accept();
    return c;
}

inline connection loopback_connection() { return connect_through(listening_socket()); }

// Reads exactly `size` bytes from a blocking socket.
inline std::string read_exactly(mirn::socket& s, std::size_t size) {
    std::string all;
    std::string chunk;
    while (all.size() < size) {
        if (!s.receive(chunk, size - all.size(), 10)) continue;
        if (chunk.empty()) throw std::runtime_error("peer closed after " + std::to_string(all.size()));
        all += chunk;
    }
    return all;
}

// Records the calls of a transport; optionally throws from `received`.
class recording_sink : public rptTransportSink {
public:
    explicit recording_sink(bool throw_on_receive = false) : throw_on_receive_(throw_on_receive) {}

    void received(const std::string& data) override {
        {
            std::lock_guard guard(lock_);
            data_ += data;
        }
        if (throw_on_receive_) throw std::runtime_error("sink refused the data");
    }
    void broken() override {
        std::lock_guard guard(lock_);
        ++broken_;
    }
    void ready() override {
        std::lock_guard guard(lock_);
        ++ready_;
    }

    std::string data() const {
        std::lock_guard guard(lock_);
        return data_;
    }
    int broken_count() const {
        std::lock_guard guard(lock_);
        return broken_;
    }
    int ready_count() const {
        std::lock_guard guard(lock_);
        return ready_;
    }

private:
    const bool throw_on_receive_;
    mutable std::mutex lock_;
    std::string data_;
    int broken_ = 0;
    int ready_ = 0;
};

// Restores the process-wide socket settings at the end of a test.
class settings_restorer {
public:
    settings_restorer()
        : send_buffer_(mirn::socket_settings::send_buffer_size()),
          no_delay_(mirn::socket_settings::no_delay()),
          max_write_(mirn::socket_settings::max_write_size()) {}
    ~settings_restorer() {
        mirn::socket_settings::set_send_buffer_size(send_buffer_);
        mirn::socket_settings::set_no_delay(no_delay_);
        mirn::socket_settings::set_max_write_size(max_write_);
    }
    settings_restorer(const settings_restorer&) = delete;
    settings_restorer& operator=(const settings_restorer&) = delete;

private:
    const int send_buffer_;
    const bool no_delay_;
    const int max_write_;
};

}  // namespace socket_test
