#pragma once
// A web server for the HTTP tunnel's tests: on a loopback port, each
// connection on a thread of its own; every request head read is handed with
// the connection to the test's script, which answers (or not) as the case
// needs. What each connection's peer did last is kept for the test to see.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tunnel_test {

struct web_request {
    std::string method;
    std::string uri;
    std::size_t body_size = 0;  // its Content-Length
    bool credentials = false;   // it carries Proxy-Authorization
    std::string host;           // its Host header's value
};

class scripted_web_server {
public:
    // `script` runs for each request on its connection's thread; it may read
    // the body and write to `fd`; returning false ends the connection.
    using script = std::function<bool(const web_request& request, int fd)>;

    // On `port` of 127.0.0.1, or one the kernel picks (0).
    explicit scripted_web_server(script answer, std::uint16_t port = 0);
    ~scripted_web_server();
    scripted_web_server(const scripted_web_server&) = delete;
    scripted_web_server& operator=(const scripted_web_server&) = delete;

    std::uint16_t port() const { return port_; }
    // From now on connections are refused.
    void stop_listening();
    int requests(const std::string& method) const;
    std::vector<web_request> seen() const;
    // Connections the client closed so far.
    int closed_by_client() const { return closed_by_client_; }

private:
    void accept_loop();
    void serve(int fd);

    const script script_;
    int listener_ = -1;
    std::once_flag listener_closed_;
    std::uint16_t port_ = 0;
    std::atomic<int> closed_by_client_{0};
    mutable std::mutex lock_;  // guards seen_, fds_ and threads_
    std::vector<web_request> seen_;
    std::vector<int> fds_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// Writes all of `bytes` to `fd`; false when the connection is gone.
bool write_all(int fd, const std::string& bytes);
// Reads exactly `size` bytes; false when the connection ends first.
bool read_exactly(int fd, std::size_t size, std::string& bytes);

}  // namespace tunnel_test
