#pragma once
// A real redis-server as a child process for the tests of relays that share
// sessions: on a loopback port, without persistence, in a scratch folder;
// ready when it says "Ready to accept connections"; stopped with SIGTERM
// (SIGKILL only when it is still there 10 s later). It can be stopped and
// started again on the same port, as an outage looks to the relays.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace relay_test {

// A loopback TCP port that nothing listens on right now.
std::uint16_t free_loopback_port();

class redis_process {
public:
    redis_process();
    ~redis_process();
    redis_process(const redis_process&) = delete;
    redis_process& operator=(const redis_process&) = delete;

    void start();
    void stop();
    // Stops the process (SIGSTOP) and lets it go on (SIGCONT): a server that
    // hangs with its connections open.
    void pause();
    void resume();
    std::uint16_t port() const { return port_; }
    // "redis = 127.0.0.1:PORT", for a relay.ini.
    std::string setting() const;

private:
    std::filesystem::path folder_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace relay_test
