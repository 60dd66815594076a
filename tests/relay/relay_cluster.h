#pragma once
// Three real qor-relay processes that share their sessions in one real
// redis-server, each on a port chosen before it starts (its public address
// names it, and a relay restarted takes the same port again).

#include <array>
#include <chrono>
#include <thread>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/relay/redis_process.h"
#include "tests/relay/relay_process.h"

namespace relay_test {

class relay_cluster {
public:
    static constexpr int size = 3;
    // The relay_secret of every relay.
    static constexpr const char* secret = "the cluster's secret";

    // `settings`: further [relay] lines for every relay.
    explicit relay_cluster(std::string settings = "") : settings_(std::move(settings)) {
        for (int i = 0; i < size; ++i) {
            ports_[i] = free_loopback_port();
            start(i);
        }
    }

    relay_process& relay(int i) { return *relays_[i]; }
    std::uint16_t port(int i) const { return ports_[i]; }
    std::string address(int i) const { return "127.0.0.1:" + std::to_string(ports_[i]); }
    redis_process& redis() { return redis_; }

    void stop(int i) { relays_[i].reset(); }
    void start(int i) {
        relays_[i] = std::make_unique<relay_process>(
            redis_.setting() + "public_address = " + address(i) + "\nrelay_secret = " + secret +
                "\n" + settings_,
            settings_from::file, ports_[i]);
        wait_for_redis(*relays_[i]);
    }

    // Waits until `relay` has connected to Redis `times` times since it
    // started; false after 20 s.
    static bool wait_for_redis(const relay_process& relay, std::size_t times = 1) {
        for (int i = 0; i < 800; ++i) {
            if (connections_to_redis(relay) >= times) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    static std::size_t connections_to_redis(const relay_process& relay) {
        const std::string log = relay.log_text();
        std::size_t count = 0;
        for (auto at = log.find(connected_line); at != std::string::npos;
             at = log.find(connected_line, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    static constexpr const char* connected_line = "redis: connected to";

public:

private:
    const std::string settings_;
    redis_process redis_;
    std::array<std::uint16_t, size> ports_{};
    std::array<std::unique_ptr<relay_process>, size> relays_;
};

}  // namespace relay_test
