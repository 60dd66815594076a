#pragma once
// An Xvfb server for a test: started as a child process on a display number
// it picks itself (-displayfd), 1280 x 1024 x 24, no TCP; stopped with
// SIGTERM (SIGKILL only if it does not end) when the object goes, leaving no
// lock file behind.

#include <sys/types.h>

#include <string>

namespace display_test {

class xvfb_server {
public:
    // True when the Xvfb program is installed.
    static bool available();

    // Starts the server and waits until it accepts connections; throws
    // std::runtime_error with the reason when it cannot.
    xvfb_server();
    ~xvfb_server();
    xvfb_server(const xvfb_server&) = delete;
    xvfb_server& operator=(const xvfb_server&) = delete;

    // ":N"
    const std::string& display() const { return display_; }
    int number() const { return number_; }

private:
    pid_t pid_ = -1;
    int number_ = -1;
    std::string display_;
};

}  // namespace display_test
