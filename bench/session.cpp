// Session set-up and recovery between the real programs on this machine:
// a local qor-relay, a desk asked for its code and a client that joins with
// it. Measures, as the median of ten runs, the time from starting the desk
// to both sides reporting the connected session, and the time from cutting
// the path to both sides being back. The baseline is the time a program
// needs to start up at all (until its start line), measured the same way.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench/paired_rounds.h"
#include "tests/app/program_process.h"
#include "tests/app/session_test_support.h"
#include "tests/app/tcp_forwarder.h"
#include "tests/relay/relay_process.h"

namespace {

using clock_type = std::chrono::steady_clock;
using qor_test::program_folder;
using qor_test::program_process;

// Ten runs per figure; main exits with 1 unless every run yields both a connect and a reconnect
// time.
constexpr int runs = 10;

// Elapsed time as a fractional millisecond count; for example, 2.5 ms after start it returns 2.5.
double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Both fields start at -1, meaning that stage did not complete; main leaves negative values out of
// the medians.
struct session_times {
    double connect_ms = -1;
    double reconnect_ms = -1;
};

// True once each program's log holds at least `count` copies of the back line. The search restarts
// at at + 1, so each copy is counted once.
bool both_back(const program_folder& desk, const program_folder& client, std::size_t count) {
    auto occurrences = [](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find("chat: The connection is back."); at != std::string::npos;
             at = text.find("chat: The connection is back.", at + 1)) {
            ++n;
        }
        return n;
    };
    return occurrences(desk.log()) >= count && occurrences(client.log()) >= count;
}

// Both programs reach the relay through the forwarder, so cutting `path` breaks their connections
// while the relay keeps running. Any early return leaves the unfinished fields at -1.
session_times one_session(std::uint16_t relay_port) {
    qor_test::tcp_forwarder path(relay_port);
    const std::string server = "127.0.0.1:" + std::to_string(path.port());
    program_folder desk_dir("bench_desk", server);
    program_folder client_dir("bench_client", server);
    const std::uint32_t desk_target = qor_test::fresh_notification_target();
    const std::uint32_t client_target = qor_test::fresh_notification_target();
    qor_test::notification_socket desk_notes(desk_target, 50);
    qor_test::notification_socket client_notes(client_target, 50);
    std::vector<qor_test::notification> desk_seen;
    std::vector<qor_test::notification> client_seen;
    session_times times;

    const auto start = clock_type::now();
    program_process desk(qor_test::desk_binary(),
                         {"--get-code", "--output-file", "code.txt", "--notification-thread",
                          std::to_string(desk_target)},
                         desk_dir.path());
    if (!desk.wait_for_text("code.txt", " ", std::chrono::seconds(20))) return times;
    std::istringstream line(qor_test::read_file(desk_dir.file("code.txt")));
    std::string code;
    // The code is the first whitespace-separated word of the desk's code.txt.
    line >> code;
    program_process client(qor_test::client_binary(),
                           {"--connect", code, "--notification-thread",
                            std::to_string(client_target)},
                           client_dir.path());
    // The connect time is taken only after both sides have reported. If either wait fails, both
    // fields stay -1.
    if (!qor_test::wait_for_notification(desk_notes, 2, desk_seen) ||
        !qor_test::wait_for_notification(client_notes, 2, client_seen)) {
        return times;
    }
    times.connect_ms = ms_since(start);

    // Wait until the client knows the session's id, so it can rejoin.
    if (!client_dir.wait_for_log("got sid string")) return times;
    // The clock is read before the cut, so the reconnect figure includes the cut itself.
    const auto cut = clock_type::now();
    path.cut();
    // Polls every 2 ms for at most 20 s. The check is repeated below because the loop also ends on
    // timeout.
    while (ms_since(cut) < 20000 && !both_back(desk_dir, client_dir, 1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (both_back(desk_dir, client_dir, 1)) times.reconnect_ms = ms_since(cut);
    // Each program is sent SIGTERM and then waited on for up to 20 s before the next run begins.
    for (program_process* program : {&desk, &client}) {
        ::kill(program->pid(), SIGTERM);
        program->wait_exit(std::chrono::seconds(20));
    }
    return times;
}

double program_start_ms() {
    // The desk gets a server address here but runs without arguments; only the time to its start
    // line is measured.
    program_folder folder("bench_start", "127.0.0.1:1");
    const auto start = clock_type::now();
    program_process desk(qor_test::desk_binary(), {}, folder.path());
    if (!folder.wait_for_log("Starting GUI 3.0.4", std::chrono::seconds(20))) return -1;
    const double ms = ms_since(start);
    ::kill(desk.pid(), SIGTERM);
    desk.wait_exit(std::chrono::seconds(20));
    return ms;
}

}  // namespace

int main() {
    relay_test::relay_process relay;
    std::vector<double> connect;
    std::vector<double> reconnect;
    std::vector<double> start;
    // Start-up and session alternate within each run, so both sets of figures come from the same
    // stretch of time.
    for (int run = 0; run < runs; ++run) {
        start.push_back(program_start_ms());
        const session_times times = one_session(relay.port());
        std::printf("run %d: start %.1f ms, connect %.1f ms, reconnect %.1f ms\n", run + 1,
                    start.back(), times.connect_ms, times.reconnect_ms);
        // Every run is printed, including any -1 values, but only completed stages go into the
        // connect and reconnect medians.
        if (times.connect_ms >= 0) connect.push_back(times.connect_ms);
        if (times.reconnect_ms >= 0) reconnect.push_back(times.reconnect_ms);
    }
    std::printf("successful runs: connect %zu of %d, reconnect %zu of %d\n", connect.size(), runs,
                reconnect.size(), runs);
    std::printf("program_start_ms: %.1f\n", bench::median_of(start));
    std::printf("session_connect_ms: %.1f\n", bench::median_of(connect));
    std::printf("reconnect_ms: %.1f\n", bench::median_of(reconnect));
    // Exits with 0 only when all ten runs produced both times.
    return connect.size() == runs && reconnect.size() == runs ? 0 : 1;
}
