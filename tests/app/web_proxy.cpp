/*
 * Starts a real HTTP proxy as a child process for tests, on a free loopback port, with its
 * configuration, logs and accounts in a scratch folder. The constructor writes the configuration
 * for the chosen program and authentication, then start() forks the proxy and polls its log for
 * the ready line; stop() sends SIGTERM and falls back to SIGKILL. restart() is stop() then start()
 * with the same configuration and port. diagnostics() joins the captured output with the proxy's
 * log for failure messages.
 */
#include "tests/app/web_proxy.h"

#include "tests/app/loopback_listener.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qor_test {
namespace {

constexpr const char* helpers = "/usr/lib/squid/";

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a tool to its end; throws when it fails.
void run_tool(const std::vector<std::string>& arguments) {
    // The child silences its output and execs the tool; exit 127 when exec fails, so the parent
    // throws.
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool killed by a signal or ending with a nonzero status both throw.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " failed");
    }
}

}  // namespace

web_proxy::web_proxy(proxy_program program, proxy_auth auth, const std::string& user,
                     const std::string& password)
    : program_(program), port_(unused_loopback_port()) {
    // The proxy may drop to another user (as root it must): it writes its
    // logs into the folder.
    chmod(folder_.path().c_str(), 0777);
    // The port is fixed at construction, so restart() reuses it with the same configuration.
    write_configuration(auth, user, password);
    start();
}

web_proxy::~web_proxy() { stop(); }

std::string web_proxy::log_file() const {
    return (folder_.path() / (program_ == proxy_program::squid ? "cache.log" : "tinyproxy.log"))
        .string();
}

void web_proxy::write_configuration(proxy_auth auth, const std::string& user,
                                    const std::string& password) {
    const std::string folder = folder_.path().string();
    std::ostringstream conf;
    if (program_ == proxy_program::tinyproxy) {
        conf << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 600\nLogFile \"" << folder
             << "/tinyproxy.log\"\nLogLevel Info\nMaxClients 100\nAllow 127.0.0.1\n";
        // Run as root, the proxy is told to change user, which is why the folder is opened to all
        // above.
        if (geteuid() == 0) conf << "User nobody\nGroup nogroup\n";
        std::ofstream(folder_.path() / "proxy.conf") << conf.str();
        return;
    }
    conf << "http_port 127.0.0.1:" << port_ << "\npid_filename " << folder
         << "/squid.pid\ncache_log " << folder << "/cache.log\naccess_log stdio:" << folder
         << "/access.log squid\ncoredump_dir " << folder
         << "\ncache deny all\ncache_mem 8 MB\nshutdown_lifetime 0 seconds\npinger_enable off\n"
            "netdb_filename none\n";
    if (geteuid() == 0) conf << "cache_effective_user proxy\n";
    const std::string accounts = folder + "/accounts";
    switch (auth) {
        case proxy_auth::none: break;
        case proxy_auth::basic:
            // htpasswd creates the accounts file (-c) with the password taken from the arguments
            // (-b); a failure throws.
            run_tool({"htpasswd", "-b", "-c", accounts, user, password});
            conf << "auth_param basic program " << helpers << "basic_ncsa_auth " << accounts
                 << "\nauth_param basic realm tunnel-test\n";
            break;
        case proxy_auth::digest:
            // The digest helper reads a plain user:password line.
            std::ofstream(accounts) << user << ":" << password << "\n";
            conf << "auth_param digest program " << helpers << "digest_file_auth " << accounts
                 << "\nauth_param digest realm tunnel-test\n";
            break;
        // The ntlm helper needs no accounts file.
        case proxy_auth::ntlm:
            conf << "auth_param ntlm program " << helpers << "ntlm_fake_auth\n"
                 << "auth_param ntlm children 2\n";
            break;
    }
    // Makes the accounts file readable by a proxy that changed user; with no authentication no
    // such file exists.
    chmod(accounts.c_str(), 0644);
    // With authentication every request must log in; without it only localhost is allowed, and the
    // final deny catches the rest.
    if (auth != proxy_auth::none) {
        conf << "acl accounts proxy_auth REQUIRED\nhttp_access allow accounts\n";
    } else {
        conf << "http_access allow localhost\n";
    }
    conf << "http_access deny all\n";
    std::ofstream(folder_.path() / "proxy.conf") << conf.str();
}

void web_proxy::start() {
    const std::string conf = (folder_.path() / "proxy.conf").string();
    const std::string output = (folder_.path() / "output.txt").string();
    // The old log is removed so a ready line from an earlier run cannot end the wait below.
    std::remove(log_file().c_str());
    pid_ = fork();
    if (pid_ == 0) {
        // Output is appended, so earlier runs stay in diagnostics() after a restart.
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        if (program_ == proxy_program::squid) {
            // -N keeps the proxy in the foreground, so pid_ is the proxy itself and waitpid() sees
            // its exit.
            execlp("squid", "squid", "-N", "-f", conf.c_str(), static_cast<char*>(nullptr));
        } else {
            execlp("tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    const std::string ready = program_ == proxy_program::squid ? "Accepting HTTP Socket connections"
                                                               : "Accepting connections";
    // 600 tries 50 ms apart, about 30 seconds.
    for (int i = 0; i < 600; ++i) {
        if (read_all(log_file()).find(ready) != std::string::npos) return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Reset so the destructor's stop() has no process to signal.
            pid_ = -1;
            throw std::runtime_error("the web proxy ended at start:\n" + diagnostics());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Stopped before throwing, so the process does not outlive the failed start.
    stop();
    throw std::runtime_error("the web proxy did not get ready:\n" + diagnostics());
}

void web_proxy::stop() {
    // Nothing runs: never started, already stopped, or ended during start().
    if (pid_ < 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Up to 200 tries 50 ms apart, about 10 seconds, before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

void web_proxy::restart() {
    stop();
    start();
}

std::string web_proxy::access_log() const {
    return read_all((folder_.path() / "access.log").string());
}

bool web_proxy::wait_for_access(const std::string& text) const {
    // Up to 400 tries 50 ms apart, about 20 seconds.
    for (int i = 0; i < 400; ++i) {
        if (access_log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string web_proxy::diagnostics() const {
    return read_all((folder_.path() / "output.txt").string()) + read_all(log_file());
}

}  // namespace qor_test
