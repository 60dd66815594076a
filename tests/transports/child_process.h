#pragma once
// A program started by a test (the openssl command-line tool) with pipes to
// its standard input and from its standard output and error. A reader thread
// collects the output; the destructor ends the program.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ssl_test {

class child_process {
public:
    // Starts `arguments[0]` (looked up in PATH) with the arguments; throws
    // std::runtime_error when it cannot be started.
    explicit child_process(const std::vector<std::string>& arguments);
    ~child_process();

    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    void write_input(const std::string& text);
    // Waits until the output holds `text`; false after `limit`.
    bool wait_for_output(const std::string& text, std::chrono::seconds limit);
    std::string output() const;

private:
    void read_output();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::thread reader_;
    mutable std::mutex lock_;
    std::condition_variable grown_;
    std::string collected_;
    bool output_closed_ = false;
};

}  // namespace ssl_test
