// qor-relay: the relay server that desks and clients meet through.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "core/log.h"
#include "platform/sys/ini_file.h"
#include "relay/relay_config.h"
#include "relay/relay_server.h"

namespace {

constexpr const char* usage =
    "usage: qor-relay [--config FILE] [--port PORT]\n"
    "  --config FILE  read the settings from FILE (default: relay.ini in the\n"
    "                 working directory; without a file every setting has its default)\n"
    "  --port PORT    listen on PORT instead of the configured ports (0: a free port)\n"
    "  --help         show this text\n"
    "The [relay] keys tls_port, tls_cert and tls_key add a TLS port; admin_port\n"
    "adds an operator's port on 127.0.0.1 taking lines\n"
    "\"message <session number> desk|client <text>\".\n"
    "Signals: SIGTERM and SIGINT stop the relay, SIGUSR1 logs its counters.\n";

// Each connection takes a descriptor: allow as many as the hard limit does.
void raise_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

int fail(const std::string& text) {
    std::fprintf(stderr, "qor-relay: %s\n%s", text.c_str(), usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string config_path = "relay.ini";
    std::string port;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if ((option == "--config" || option == "--port") && i + 1 < argc) {
            (option == "--config" ? config_path : port) = argv[++i];
            continue;
        }
        return fail("unknown or incomplete option \"" + option + "\"");
    }
    raise_file_limit();
    try {
        const sys::ini_file file = sys::ini_file::load(config_path);
        for (const auto& problem : file.problems()) {
            mirn::log({"relay"}, config_path + ":" + std::to_string(problem.line) + ": " +
                                     problem.what);
        }
        relay::relay_config config = relay::read_relay_config(file);
        if (!port.empty()) {
            const sys::ini_file override_file = sys::ini_file::parse("[relay]\nports=" + port);
            config.ports = relay::read_relay_config(override_file).ports;
        }
        relay::relay_server server(std::move(config));
        server.listen();
        server.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qor-relay: %s\n", e.what());
        return 1;
    }
    return 0;
}
