#pragma once
// The process layout of the network benchmarks. In the product the two ends
// of a connection are different programs (program and relay, desk and
// client), each with its own library lock and socket poller, so a benchmark
// runs the peer end of every measured connection in a child process, and its
// baseline in the same layout. The child is forked before either process
// starts the library (a fork copies no threads); then each starts its own.
// The parent listens on a loopback port that the kernel chose; the child
// connects to it whenever a round needs a connection. Commands go to the
// child, and results come back, over two pipes.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/init.h"
#include "core/object.h"
#include "rpt/network.h"
#include "rpt/socket.h"
#include "tests/app/loopback_listener.h"

namespace bench {

// How long a process waits for the other before it gives up.
constexpr int peer_timeout_ms = 300'000;

[[noreturn]] inline void fail(const std::string& what) {
    throw std::runtime_error(what + " failed (errno " + std::to_string(errno) + ")");
}

// Starts the library of the calling process with its socket layer.
inline void start_library() {
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
}

// Waits until `handle` is readable; throws after peer_timeout_ms.
inline void wait_readable(int handle, const char* what) {
    pollfd watched{handle, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&watched, 1, peer_timeout_ms);
        if (n > 0) return;
        if (n == 0) throw std::runtime_error(std::string(what) + ": the other process is silent");
        if (errno != EINTR) fail(std::string(what) + ": poll");
    }
}

// One process's ends of the two pipes between parent and child: values of
// trivially copyable types, in order.
class pipe_link {
public:
    pipe_link(int in, int out) : in_(in), out_(out) {}
    ~pipe_link() {
        close_output();
        close_input();
    }
    pipe_link(const pipe_link&) = delete;
    pipe_link& operator=(const pipe_link&) = delete;

    template <class T>
    void put(const T& value) {
        write(&value, sizeof value);
    }
    // The next value; throws when the other process has ended.
    template <class T>
    T get() {
        std::optional<T> value = try_get<T>();
        if (!value) throw std::runtime_error("the other benchmark process ended early");
        return *value;
    }
    // The next value, or nothing when the other process closed its end.
    template <class T>
    std::optional<T> try_get() {
        T value{};
        if (!read(&value, sizeof value)) return std::nullopt;
        return value;
    }
    void put_doubles(const std::vector<double>& values) {
        put<std::uint64_t>(values.size());
        if (!values.empty()) write(values.data(), values.size() * sizeof(double));
    }
    std::vector<double> get_doubles() {
        std::vector<double> values(get<std::uint64_t>());
        if (!values.empty() && !read(values.data(), values.size() * sizeof(double))) {
            throw std::runtime_error("the other benchmark process ended early");
        }
        return values;
    }

    void close_output() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }
    void close_input() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

private:
    void write(const void* data, std::size_t size) {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(out_, bytes, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("writing to the other benchmark process");
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    // False at the end of input before the first byte.
    bool read(void* data, std::size_t size) {
        char* bytes = static_cast<char*>(data);
        bool started = false;
        while (size > 0) {
            wait_readable(in_, "reading from the other benchmark process");
            const ssize_t n = ::read(in_, bytes, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("reading from the other benchmark process");
            if (n == 0) {
                if (!started) return false;
                throw std::runtime_error("the other benchmark process ended mid-value");
            }
            started = true;
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    int in_;
    int out_;
};

// The child's view: its pipe ends and connections to the parent.
class peer_end {
public:
    peer_end(int in, int out, std::uint16_t port) : link_(in, out), port_(port) {}

    pipe_link& link() { return link_; }
    // A new blocking loopback connection to the parent.
    mirn::object<mirn::socket> connect() const {
        mirn::object<mirn::socket> s(
            new mirn::socket(mirn::socket_kind::stream, INADDR_LOOPBACK, port_));
        s->connect(5);
        return s;
    }

private:
    pipe_link link_;
    const std::uint16_t port_;
};

// The parent's view: forks the child at construction, which starts its own
// library and runs `serve` until the parent closes the command pipe.
class peer_process {
public:
    using serve_function = void (*)(peer_end&);

    explicit peer_process(serve_function serve) {
        open_listener();
        int to_child[2];
        int from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) fail("pipe2");
        std::fflush(stdout);
        std::fflush(stderr);
        pid_ = ::fork();
        if (pid_ < 0) fail("fork");
        if (pid_ == 0) {
            ::close(listener_);
            ::close(to_child[1]);
            ::close(from_child[0]);
            run_child(serve, to_child[0], from_child[1]);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        link_.emplace(from_child[0], to_child[1]);
    }
    ~peer_process() {
        if (pid_ <= 0) return;
        link_.reset();
        ::kill(pid_, SIGKILL);  // only reached when the benchmark failed
        ::waitpid(pid_, nullptr, 0);
    }
    peer_process(const peer_process&) = delete;
    peer_process& operator=(const peer_process&) = delete;

    pipe_link& link() { return *link_; }

    // The next connection from the child (blocking).
    mirn::object<mirn::socket> accept() {
        wait_readable(listener_, "waiting for the connection of the peer process");
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int handle = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &size,
                                     SOCK_CLOEXEC);
        if (handle < 0) fail("accept4");
        return mirn::object<mirn::socket>(new mirn::socket(handle, mirn::socket_kind::stream, peer));
    }

    // Ends the child by closing its commands; throws when it failed.
    void finish() {
        link_->close_output();
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) fail("waitpid");
        }
        pid_ = 0;
        ::close(listener_);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("the peer process failed");
        }
    }

private:
    void open_listener() {
        const qor_test::loopback_listener listener =
            qor_test::listen_on_loopback("the benchmark", 16);
        listener_ = listener.fd;
        port_ = listener.port;
    }

    [[noreturn]] void run_child(serve_function serve, int in, int out) const {
        int status = 0;
        try {
            start_library();
            peer_end end(in, out, port_);
            serve(end);
        } catch (const mirn::exception& e) {
            std::fprintf(stderr, "peer process: %s\n", e.full_text().c_str());
            status = 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "peer process: %s\n", e.what());
            status = 1;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // No exit handlers: the library's threads still run, and the parent
        // owns whatever the two share (temporary files).
        std::_Exit(status);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    std::optional<pipe_link> link_;
};

// The raw baselines' ends: the child reads and drops `total` bytes from a new
// connection in reads of at most `read_size`, then reports `done`; the parent
// sends `command`, then `total` bytes in blocking writes of `chunk`, and
// returns the seconds until the child's report.
inline void receive_raw(peer_end& end, std::size_t total, std::size_t read_size, char done) {
    mirn::object<mirn::socket> s = end.connect();
    std::vector<char> buffer(read_size);
    for (std::size_t received = 0; received < total;) {
        const long n = ::recv(s->handle(), buffer.data(), buffer.size(), 0);
        if (n <= 0) throw std::runtime_error("the raw connection ended early");
        received += static_cast<std::size_t>(n);
    }
    end.link().put(done);
}

inline double send_raw_seconds(peer_process& peer, char command, const std::string& chunk,
                               std::size_t total, char done) {
    peer.link().put(command);
    mirn::object<mirn::socket> s = peer.accept();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t sent = 0; sent < total; sent += chunk.size()) {
        const char* data = chunk.data();
        for (std::size_t left = chunk.size(); left > 0;) {
            const long n = ::send(s->handle(), data, left, MSG_NOSIGNAL);
            if (n <= 0) fail("send");
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    if (peer.link().get<char>() != done) throw std::runtime_error("unexpected answer");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a benchmark's `body`; a failure is written to standard error and
// ends the process with 1.
inline int run_reporting_failure(int (*body)()) {
    try {
        return body();
    } catch (const mirn::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.full_text().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    }
    return 1;
}

}  // namespace bench
