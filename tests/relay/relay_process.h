#pragma once
// The real qor-relay as a child process for integration tests: started with
// a relay.ini written into a scratch folder (with a package folder beside
// it) on a free port, found through its "listening on tcp PORT" line, and
// stopped with SIGTERM. Its log lines are collected for the tests to read.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace relay_test {

class relay_process {
public:
    // `settings`: lines of the [relay] section besides ports and package_folder.
    explicit relay_process(const std::string& settings = "");
    ~relay_process();
    relay_process(const relay_process&) = delete;
    relay_process& operator=(const relay_process&) = delete;

    std::uint16_t port() const { return port_; }
    const std::filesystem::path& package_folder() const { return packages_; }
    // Whether a log line so far contains `text`.
    bool logged(const std::string& text) const;
    bool running() const;

private:
    void read_log(int fd);

    std::filesystem::path folder_;
    std::filesystem::path packages_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex lock_;
    std::string log_;
    std::thread reader_;
};

}  // namespace relay_test
