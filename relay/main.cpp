// qor-relay: the relay server that desks and clients meet through.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/crash_handler.h"
#include "core/log.h"
#include "platform/sys/ini_file.h"
#include "relay/relay_config.h"
#include "relay/relay_server.h"

namespace {

// Printed to stdout for --help, and to stderr after each command-line error.
constexpr const char* usage =
    "usage: qor-relay [--config FILE] [--port PORT]\n"
    "  --config FILE  read the settings from FILE; a FILE that cannot be read stops\n"
    "                 the start (default: relay.ini in the working directory, and\n"
    "                 without that file every setting has its default)\n"
    "  --port PORT    listen on PORT instead of the configured ports (0: a free port)\n"
    "  --help         show this text\n"
    "Without accounts in [relay] any desk may create sessions. The [relay] keys\n"
    "tls_port, tls_cert and tls_key add a TLS port; admin_port adds an operator's\n"
    "port on 127.0.0.1 that takes one command a line and answers \"ok\" or\n"
    "\"error REASON\" (SESSION is the number or the id \"7247:1\" the log shows):\n"
    "  message SESSION desk|client TEXT   call that side of the session with TEXT\n"
    "  session SESSION desk|client K=V&K=V  send that side a session message\n"
    "  end SESSION                        tell both sides the server ends the session\n"
    "Signals: SIGTERM and SIGINT stop the relay, SIGUSR1 logs its counters.\n";

// Each connection takes a descriptor: allow as many as the hard limit does.
void raise_file_limit() {
    rlimit limit{};
    // The limit is left alone when it cannot be read or the soft limit already equals the hard
    // one. A failing setrlimit is ignored, and the relay starts with the old limit.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Status 2 marks a command-line error, apart from the 1 that main returns when the settings or the
// server fail.
int fail(const std::string& text) {
    std::fprintf(stderr, "qor-relay: %s\n%s", text.c_str(), usage);
    return 2;
}

void log_line(const std::string& text) { mirn::log({"relay"}, text); }

// The settings file. A file that was named but does not exist, and any file
// that exists but cannot be read, stop the start: running on the defaults,
// which have no accounts, would leave the relay open to every desk.
sys::ini_file load_settings(const std::string& path, bool named) {
    sys::ini_file file = sys::ini_file::load(path);
    if (!file.found()) {
        if (named) throw std::runtime_error("the configuration file " + path + " does not exist");
        log_line("no " + path + ": every setting has its default");
        return file;
    }
    for (const auto& problem : file.problems()) {
        if (problem.line == 0) {
            throw std::runtime_error("unusable configuration file: " + problem.what);
        }
        log_line(path + ":" + std::to_string(problem.line) + ": " + problem.what);
    }
    log_line("settings from " + path);
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    std::string config_path = "relay.ini";
    bool config_named = false;
    std::string port;
    // Options are read before any settings are loaded, so --help works without a settings file. A
    // repeated option keeps its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // An option that needs a value but comes last falls through to the error below.
        if ((option == "--config" || option == "--port") && i + 1 < argc) {
            (option == "--config" ? config_path : port) = argv[++i];
            // Only --config sets this, so a missing relay.ini is fatal only when it was named.
            config_named = config_named || option == "--config";
            continue;
        }
        return fail("unknown or incomplete option \"" + option + "\"");
    }
    raise_file_limit();
    // A crash appends its report to coredump.txt in the working folder.
    mirn::install_crash_handler();
    try {
        relay::relay_config config =
            relay::read_relay_config(load_settings(config_path, config_named));
        if (config.accounts.empty()) {
            log_line("no accounts are configured: any desk may create sessions "
                     "(accounts = user:password in [relay] requires a login)");
        }
        // --port replaces only the ports. It goes through the same reader, as a one-line [relay]
        // section, so it is parsed and checked like the file's ports key.
        if (!port.empty()) {
            const sys::ini_file override_file = sys::ini_file::parse("[relay]\nports=" + port);
            config.ports = relay::read_relay_config(override_file).ports;
        }
        // An exception from building, listening or running ends in the catch below with status 1.
        relay::relay_server server(std::move(config));
        server.listen();
        server.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qor-relay: %s\n", e.what());
        return 1;
    }
    return 0;
}
