#pragma once
// The real qor-relay as a child process for integration tests: started with
// a relay.ini written into a scratch folder (with a package folder beside
// it) on a free port, found through its "listening on tcp PORT" line, and
// stopped with SIGTERM. Its log lines are collected for the tests to read.
// A relay that is to fail at start is run with failed_start.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace relay_test {

// Where the relay's settings come from: a relay.ini named with --config, or
// no file at all (the relay then runs with "--port 0" and its defaults).
enum class settings_from { file, no_file };

class relay_process {
public:
    // `settings`: lines of the [relay] section besides ports and package_folder.
    // `port`: the TCP port to listen on (0: a free one).
    explicit relay_process(const std::string& settings = "",
                           settings_from source = settings_from::file, std::uint16_t port = 0);
    ~relay_process();
    relay_process(const relay_process&) = delete;
    relay_process& operator=(const relay_process&) = delete;

    std::uint16_t port() const { return port_; }
    // The port of a "listening on KIND PORT" line ("tls", "admin"), waiting
    // for it; throws when none comes.
    std::uint16_t port_of(const std::string& kind) const;
    pid_t pid() const { return pid_; }
    const std::filesystem::path& package_folder() const { return packages_; }
    // Whether a log line so far contains `text`.
    bool logged(const std::string& text) const;
    // Everything logged so far.
    std::string log_text() const;
    bool running() const;

private:
    void read_log(int fd);
    // Waits for `text` followed by a line end; returns what follows `text`.
    std::string wait_for_line(const std::string& text) const;

    std::filesystem::path folder_;
    std::filesystem::path packages_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex lock_;
    std::string log_;
    std::thread reader_;
};

// The resident memory of process `pid` in bytes.
std::size_t resident_bytes(pid_t pid);

// Runs qor-relay with `settings` (a whole relay.ini) and waits for it to end;
// returns its exit status and everything it wrote to standard error.
struct failed_run {
    int exit_code = -1;
    std::string output;
};
failed_run failed_start(const std::string& settings);

// Runs qor-relay with `arguments` in a scratch folder (its working directory)
// and waits for it to end; for starts that must fail. A relay that is still
// running after 20 s is stopped and gets the exit code -1.
failed_run run_to_end(const std::vector<std::string>& arguments);

}  // namespace relay_test
