// The chat under a burst from the other side: a library thread delivers
// 5,000 lines as fast as it can while the GUI thread keeps its 250 ms tick,
// doing what the program's chat step does: it takes at most
// chat_lines_per_step queued lines, logs each to the log file and makes its
// view line. Reports how fast the lines get shown and how late the GUI
// thread's ticks end, next to the same ticks without any chat (the
// baseline: what the machine's timer gives).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>

#include "app/chat.h"
#include "app/chat_text.h"
#include "app/qor_dialog.h"
#include "core/log.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int burst_lines = 5000;
constexpr auto tick = std::chrono::milliseconds(250);
constexpr int ticks = 24;

class silent_link : public qor::chat_link {
public:
    void send_to_peer(const std::string&) override {}
    std::string peer_version() const override { return "3.0.4"; }
    bool old_peer() const override { return false; }
    void send_proxy_log(const std::string&) override {}
};

double ms_between(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct tick_figures {
    double max_late_ms = 0;  // the latest end of a tick's work after its scheduled start
    clock_type::time_point last_line_shown{};
    std::size_t shown = 0;
};

// Runs `ticks` GUI ticks; each takes the chat's lines and makes their view lines.
tick_figures run_ticks(qor::chat* chat) {
    tick_figures figures;
    std::string view;
    const auto start = clock_type::now();
    for (int i = 1; i <= ticks; ++i) {
        const auto scheduled = start + i * tick;
        std::this_thread::sleep_until(scheduled);
        if (chat) {
            const std::string time = qor::time_of_day_text();
            const std::vector<std::string> lines = chat->take_lines(time, qor::chat_lines_per_step);
            for (const std::string& line : lines) {
                mirn::log({"dialog"}, "chat: " + line);
                view += time + " " + qor::plain_text(line) + "\n";
            }
            if (!lines.empty()) figures.last_line_shown = clock_type::now();
            figures.shown += lines.size();
            view.clear();
        }
        figures.max_late_ms = std::max(figures.max_late_ms, ms_between(scheduled, clock_type::now()));
    }
    return figures;
}

}  // namespace

int main() {
    const auto log_file = std::filesystem::temp_directory_path() / "qor_bench_chat.log";
    mirn::set_log_echo(false);
    mirn::set_log_file(log_file.string());
    const tick_figures baseline = run_ticks(nullptr);

    silent_link link;
    qor::chat chat(true, link);
    const std::string line = "\xEF\xBB\xBF<b><font color=007cC3>Desk<font color=000000> : </b>"
                             "a line of the burst with a link http://example.org/x and some words";
    clock_type::time_point burst_start;
    std::thread peer([&] {
        std::this_thread::sleep_for(tick / 2);  // between two ticks
        burst_start = clock_type::now();
        for (int i = 0; i < burst_lines; ++i) chat.received(line);
    });
    const tick_figures ours = run_ticks(&chat);
    peer.join();
    mirn::set_log_file("");
    std::filesystem::remove(log_file);

    if (ours.shown != burst_lines) {
        std::fprintf(stderr, "only %zu of %d lines were shown\n", ours.shown, burst_lines);
        return 1;
    }
    const double seconds = ms_between(burst_start, ours.last_line_shown) / 1000.0;
    std::printf("chat_lines_per_s: %.0f\n", burst_lines / seconds);
    std::printf("gui_tick_max_ms_baseline: %.2f\n", baseline.max_late_ms);
    std::printf("gui_tick_max_ms: %.2f\n", ours.max_late_ms);
    return 0;
}
