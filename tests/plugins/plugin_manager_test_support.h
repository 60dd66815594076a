#pragma once
// What the tests of the plugin manager and of its window share: a host that
// records what the manager asks of the session, a message pump that ends on
// a condition, and a server's description of a downloadable plugin.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/packet.h"
#include "platform/wsl/message_loop.h"
#include "plugins/plugin_manager.h"
#include "tests/plugins/package_test_support.h"

namespace plugin_test {

// The session and window around the manager, as far as a test sees them.
class recording_host : public qor::plugin_manager_host {
public:
    explicit recording_host(bool client) : client_(client) {}

    void log(const std::string& line) override { lines.push_back(line); }
    bool is_client() const override { return client_; }
    void send_to_peer(const std::string& request) override { to_peer.push_back(request); }
    bool request_download(const std::string& ticket, std::uint64_t size) override {
        requested[ticket] = size;
        return true;
    }
    void cancel_download(const std::string& ticket) override { cancelled.push_back(ticket); }
    void queue_plugin_load() override { ++load_requests; }
    void show_error(const std::string& text) override { errors.push_back(text); }

    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The (total, done) pairs sent to the other side.
    std::vector<std::pair<int, int>> reports() const {
        std::vector<std::pair<int, int>> out;
        for (const std::string& request : to_peer) {
            mirn::packet payload = request.substr(std::string("module_plugin_download ").size());
            const auto total = mirn::pop<std::int32_t>(payload);
            out.emplace_back(total, mirn::pop<std::int32_t>(payload));
        }
        return out;
    }

    std::vector<std::string> lines;
    std::vector<std::string> to_peer;
    std::map<std::string, std::uint64_t> requested;
    std::vector<std::string> cancelled;
    std::vector<std::string> errors;
    int load_requests = 0;

private:
    const bool client_;
};

// Dispatches this thread's messages until `done` holds (or a generous
// bound passes, so a fault fails the test instead of hanging it).
template <class Condition>
bool pump_until(Condition done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        wsl::msg message;
        if (wsl::peek_message(message, {}, 1)) {
            wsl::dispatch_message(message);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

inline mirn::string_map described(const std::string& name, const std::string& signature,
                           std::uint64_t size) {
    return {{"name", name},         {"version", "1.0"},
            {"auto_dl", "true"},    {"signature", signature},
            {"size", std::to_string(size)}, {"download_ticket", name + "_1.0.plugin"}};
}

// A client's manager on this thread's window, in a sandbox of its own.
struct manager_fixture : ::testing::Test {
    explicit manager_fixture(bool client = true) : host(client) {}

    void offer(std::vector<mirn::string_map> descriptions) {
        list.add_server_plugins(descriptions, qor::local_flavor,
                                [](const std::string&) { return std::string(); },
                                [](const std::string&) {});
    }
    int state(std::size_t index) const { return list.entries().at(index).state; }

    plugin_sandbox sandbox;
    recording_host host;
    qor::plugin_list list;
    qor::download_records records;
    qor::plugin_manager manager{list, records, host};
};

}  // namespace plugin_test
