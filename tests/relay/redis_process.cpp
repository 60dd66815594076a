/*
 * Runs a redis-server child for the tests: the constructor picks a scratch folder and a free
 * loopback port, then start() forks and execs the server with saving and appendonly off and its
 * log in that folder, polling the log until the server says it is ready. pause() and resume() send
 * SIGSTOP and SIGCONT, stop() sends SIGTERM and falls back to SIGKILL, and the destructor stops
 * the child and removes the folder. pid_ is -1 whenever no child is held, and every member that
 * sends a signal checks it first.
 */
#include "tests/relay/redis_process.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace relay_test {

// Binding to port 0 makes the kernel pick a free port, which getsockname reads back; the socket is
// closed before returning, so the port is only known to be free at that moment.
std::uint16_t free_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        throw std::runtime_error("no free loopback port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

// The pid and a random number in the folder name keep concurrent test processes and fixtures
// apart.
redis_process::redis_process()
    : folder_(std::filesystem::temp_directory_path() /
              ("qor-redis-test-" + std::to_string(getpid()) + "-" +
               std::to_string(std::random_device()()))),
      port_(free_loopback_port()) {
    std::filesystem::create_directories(folder_);
    start();
}

redis_process::~redis_process() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string redis_process::setting() const {
    return "redis = 127.0.0.1:" + std::to_string(port_) + "\n";
}

void redis_process::start() {
    const std::string port = std::to_string(port_);
    const std::string folder = folder_.string();
    const auto log = folder_ / ("redis-" + port + ".log");
    // Removing the old log matters on a restart: otherwise the loop below would find the previous
    // run's ready line at once.
    std::filesystem::remove(log);
    pid_ = fork();
    if (pid_ == 0) {
        execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1",
               "--save", "", "--appendonly", "no", "--dir", folder.c_str(), "--logfile",
               log.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp fails; _exit keeps the child from running the test's code, and
        // the parent's waitpid below sees it end.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(log);
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        if (text.find("Ready to accept connections") != std::string::npos) return;
        // A child that already ended is reaped here and pid_ reset, so the later stop() in the
        // destructor sends no signal to a reused pid.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("redis-server ended at start:\n" + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    throw std::runtime_error("redis-server was not ready within 20 s");
}

void redis_process::pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void redis_process::resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

void redis_process::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);  // a paused one ends too
    // 1000 polls of 10 ms give the server about 10 s to end on SIGTERM before SIGKILL.
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace relay_test
