// A side of a session with plugins in a process of its own, as a restarted
// program is one: the example plugin tests start two, joined over loopback,
// and drive them through standard input, one command a line:
//   command NAME TEXT     "command-event" TEXT for plugin NAME
//   chat SENDER TEXT      a chat line for the recording plugin
//   raw HEX               bytes on the plugins' channel, past the plugins
//   new-session           (--listen) ends the session and holds the next
//   quit                  ends the session and the program (also SIGTERM,
//                         SIGINT and the end of the input)
// Standard output gets "port N" (--listen), "ready" when a session runs,
// the host's lines (plugin_side.h) and "bye" at a clean end.
//
//   plugin_side --role client|desk (--listen | --connect PORT)
//               [--plugin LIBRARY]... [--config KEY=VALUE]...
//               [--box-answer N] [--route-limit BYTES] [--corrupt-message N]
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/init.h"
#include "plugin_side.h"
#include "rpt/network.h"
#include "tests/app/loopback_listener.h"

namespace {

std::mutex output_lock;

void print(const std::string& line) {
    std::lock_guard guard(output_lock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct arguments {
    example_test::side_options options;
    std::vector<std::string> plugins;
    bool listen = false;
    int connect_port = 0;
};

arguments parse(int argc, char** argv) {
    arguments parsed;
    parsed.options.output = print;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--listen") {
            parsed.listen = true;
            continue;
        }
        if (i + 1 >= argc) throw std::runtime_error(flag + " wants a value");
        const std::string value = argv[++i];
        if (flag == "--role") {
            parsed.options.client = value == "client";
        } else if (flag == "--connect") {
            parsed.connect_port = std::stoi(value);
        } else if (flag == "--plugin") {
            parsed.plugins.push_back(value);
        } else if (flag == "--config") {
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos) throw std::runtime_error("--config wants KEY=VALUE");
            parsed.options.configuration[value.substr(0, equals)] = value.substr(equals + 1);
        } else if (flag == "--box-answer") {
            parsed.options.box_answer = std::stoi(value);
        } else if (flag == "--route-limit") {
            parsed.options.route_limit = std::stoull(value);
        } else if (flag == "--corrupt-message") {
            parsed.options.corrupt_message = std::stoi(value);
        } else {
            throw std::runtime_error("unknown option " + flag);
        }
    }
    if (parsed.listen == (parsed.connect_port != 0)) {
        throw std::runtime_error("give either --listen or --connect PORT");
    }
    return parsed;
}

// Waits for input on `fd` or a signal; false on a signal.
bool wait_for_input(int fd, int signals) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {signals, POLLIN, 0}};
    while (::poll(watched, 2, -1) < 0) {
        if (errno != EINTR) throw std::runtime_error("poll failed");
    }
    return (watched[1].revents & POLLIN) == 0;
}

// Lines of standard input, read unbuffered so that poll sees what is left.
class input_lines {
public:
    // The next line; false at the end of the input or on a signal.
    bool next(std::string& line, int signals) {
        for (;;) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            if (!wait_for_input(STDIN_FILENO, signals)) return false;
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    std::string pending_;
};

class session_links {
public:
    explicit session_links(const arguments& given) : given_(given) {
        if (!given.listen) return;
        listener_ = qor_test::listen_on_loopback("the plugin side", 4);
        print("port " + std::to_string(listener_.port));
    }
    ~session_links() {
        if (listener_.fd >= 0) ::close(listener_.fd);
    }
    session_links(const session_links&) = delete;
    session_links& operator=(const session_links&) = delete;

    // The next session's connection: accepted, or made; nothing on a signal.
    mirn::object<mirn::socket> next(int signals) {
        if (!given_.listen) {
            mirn::object<mirn::socket> made(new mirn::socket(
                mirn::socket_kind::stream, INADDR_LOOPBACK, static_cast<std::uint16_t>(given_.connect_port)));
            made->connect(5);
            return made;
        }
        if (!wait_for_input(listener_.fd, signals)) return {};
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int handle = ::accept4(listener_.fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (handle < 0) throw std::runtime_error("accept failed");
        return mirn::object<mirn::socket>(new mirn::socket(handle, mirn::socket_kind::stream, peer));
    }

private:
    const arguments& given_;
    qor_test::loopback_listener listener_;
};

// Runs one command line; false for "quit".
bool run_command(const std::string& line, example_test::plugin_side& side, session_links& links,
                 int signals) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    const std::size_t split = rest.find(' ');
    const std::string first = rest.substr(0, split);
    const std::string second = split == std::string::npos ? std::string() : rest.substr(split + 1);
    if (verb == "quit") return false;
    if (verb == "command") {
        side.command(first, second);
    } else if (verb == "chat") {
        side.chat_line(first, second);
    } else if (verb == "raw") {
        side.send_raw(example_test::from_hex(rest));
    } else if (verb == "new-session") {
        side.end_session();
        mirn::object<mirn::socket> connection = links.next(signals);
        if (!connection) return false;
        side.start_session(std::move(connection));
        print("ready");
    } else {
        print("unknown command: " + line);
    }
    return true;
}

int run(int argc, char** argv) {
    // Signals are read from a descriptor: blocked before any thread starts.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);

    const arguments given = parse(argc, argv);
    mirn::add_init_step(&mirn::start_network);
    mirn::init();
    session_links links(given);
    {
        example_test::plugin_side side(given.options);
        for (const std::string& plugin : given.plugins) side.load(plugin);
        mirn::object<mirn::socket> connection = links.next(signals);
        if (connection) {
            side.start_session(std::move(connection));
            print("ready");
            input_lines input;
            std::string line;
            while (input.next(line, signals) && run_command(line, side, links, signals)) {
            }
        }
    }
    print("bye");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const mirn::exception& e) {
        std::fprintf(stderr, "plugin_side: %s\n", e.full_text().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plugin_side: %s\n", e.what());
    }
    return 1;
}
