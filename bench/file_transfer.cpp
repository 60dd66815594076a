// A 256 MB file sent through the file-transfer plugin (the real plugin host
// on both sides, the receiver writing to disk and both hashing) against the
// same bytes sent through the safe channel alone, in chunks of the plugin's
// size with as many bytes queued as the plugin's window. Both go over
// loopback TCP to a child process (bench/peer_process.h), a session per
// round, in interleaved rounds.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "paired_rounds.h"
#include "peer_process.h"
#include "plugins/examples/file_transfer/transfer_sender.h"
#include "tests/plugins/examples/plugin_side.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

// 256 << 20 is 268,435,456 bytes; the printed rates divide by 1e6, so they are in decimal
// megabytes.
constexpr std::size_t file_bytes = 256u << 20;
constexpr int rounds = 3;
// The baseline uses the plugin's chunk and window sizes, so both kinds of round push bytes in the
// same pieces.
constexpr std::size_t chunk_bytes = file_transfer::transfer_sender::chunk_bytes;
constexpr std::size_t queue_bytes = file_transfer::transfer_sender::window_bytes;
constexpr const char* plugin = QOR_EXAMPLE_PLUGIN_DIR "/libfile_transfer.so";

// These are one-byte commands on the pipe between parent and child. The parent sends a round kind
// and the child answers ready; in a baseline round it also sends done once all bytes have arrived.
// Then finish and a second done end every round.
enum command : char { baseline_round = 'b', plugin_round = 't' };
constexpr char ready = 'r';
constexpr char done = 'd';
constexpr char finish = 'f';

// Made before the fork: the child's download folder.
fs::path scratch;

fs::path downloads() { return scratch / "downloads"; }

// Lines of the host are dropped; the caller may wait for one of them.
class line_watch {
public:
    // A line matches when it starts with the expected prefix; every line wakes the waiters, and
    // the predicate then checks seen_.
    void line(const std::string& text) {
        std::lock_guard guard(lock_);
        if (text.rfind(wanted_, 0) == 0) seen_ = true;
        changed_.notify_all();
    }
    // Call this before the action that produces the line, so a line that arrives early is not
    // missed; it also resets seen_ for a new wait.
    void expect(const std::string& prefix) {
        std::lock_guard guard(lock_);
        wanted_ = prefix;
        seen_ = false;
    }
    void wait() {
        std::unique_lock guard(lock_);
        // Waits at most bench::peer_timeout_ms; a missing line becomes an exception that names the
        // prefix.
        if (!changed_.wait_for(guard, std::chrono::milliseconds(bench::peer_timeout_ms), [this] { return seen_; })) {
            throw std::runtime_error("no \"" + wanted_ + "\" from the plugin host");
        }
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::string wanted_ = "\x01";
    bool seen_ = false;
};

// Both sides use the download folder under scratch. A null watch drops the host's lines, and
// peer_bytes is handed to the side as given; the child uses it to count incoming bytes.
std::unique_ptr<example_test::plugin_side> make_side(bool client, line_watch* watch,
                                                     std::function<void(const std::string&)> peer_bytes) {
    example_test::side_options options;
    options.client = client;
    options.configuration["DownloadFolder"] = downloads().string();
    options.output = [watch](const std::string& line) {
        if (watch) watch->line(line);
    };
    options.peer_bytes = std::move(peer_bytes);
    return std::make_unique<example_test::plugin_side>(options);
}

// ---- the child: the receiving desk ----

void serve(bench::peer_end& end) {
    bench::pipe_link& link = end.link();
    // Each command byte starts one round; the loop runs until try_get returns no value.
    while (const std::optional<char> next = link.try_get<char>()) {
        std::atomic<std::uint64_t> received{0};
        // received is atomic because the callback writes it while the polling loop below reads it.
        auto side = make_side(false, nullptr, [&received](const std::string& bytes) { received += bytes.size(); });
        // Only plugin rounds load the plugin. In those rounds the parent stops its clock on its
        // own host's line, so the child sends no done before finish.
        if (*next == plugin_round) side->load(plugin);
        side->start_session(end.connect());
        link.put(ready);
        // A baseline round ends when the child has counted file_bytes, polling every 100
        // microseconds; this done is what safe_channel_seconds waits for before it stops its
        // clock.
        if (*next == baseline_round) {
            while (received < file_bytes) std::this_thread::sleep_for(100us);
            link.put(done);
        }
        if (link.get<char>() != finish) throw std::runtime_error("unexpected command");
        // The child's side is torn down before its last done, so the parent closes its own side
        // only after the child's side is gone.
        side.reset();
        link.put(done);
    }
}

// ---- the parent: the sending client ----

// Starts a round's session: the child's side connects to this one.
std::unique_ptr<example_test::plugin_side> open_round(bench::peer_process& peer, command round,
                                                      line_watch* watch) {
    // The round byte goes first, so the child connects while the parent waits in accept; ready
    // comes only after the child's session has started.
    peer.link().put(round);
    mirn::object<mirn::socket> connection = peer.accept();
    auto side = make_side(true, watch, nullptr);
    if (round == plugin_round) side->load(plugin);
    side->start_session(std::move(connection));
    if (peer.link().get<char>() != ready) throw std::runtime_error("unexpected answer");
    return side;
}

void close_round(bench::peer_process& peer, std::unique_ptr<example_test::plugin_side>& side) {
    peer.link().put(finish);
    if (peer.link().get<char>() != done) throw std::runtime_error("unexpected answer");
    side.reset();
}

double safe_channel_seconds(bench::peer_process& peer) {
    auto side = open_round(peer, baseline_round, nullptr);
    const std::string chunk(chunk_bytes, 'b');
    // The clock starts before the first chunk and stops only after the child reports that all
    // bytes were received.
    const auto start = clock_type::now();
    for (std::size_t sent = 0; sent < file_bytes; sent += chunk.size()) {
        while (side->queued_bytes() > queue_bytes) std::this_thread::sleep_for(100us);
        side->send_raw(chunk);
    }
    if (peer.link().get<char>() != done) throw std::runtime_error("unexpected answer");
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    close_round(peer, side);
    return seconds;
}

double file_transfer_seconds(bench::peer_process& peer, const fs::path& file) {
    line_watch watch;
    auto side = open_round(peer, plugin_round, &watch);
    // The watched host line marks the end of the transfer; expect is called before send so that an
    // early line still counts.
    watch.expect("chat: Sent big.bin");
    const auto start = clock_type::now();
    side->command("file_transfer", "send " + file.string());
    watch.wait();
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    close_round(peer, side);
    // The receiver's copy is removed between rounds, so each round writes a new file.
    fs::remove(downloads() / "QOR Glint" / "big.bin");
    return seconds;
}

// A file of `size` bytes that no compressor or cache could shorten.
void write_source(const fs::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    // A fixed nonzero start makes every run write the same bytes; each 8-byte word is the next
    // state of a shift-and-xor step.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::string block(1u << 20, '\0');
    // Whole 1 MiB blocks are written, 256 of them for 256 MB; a size that is not a multiple of the
    // block size is rounded up.
    for (std::size_t written = 0; written < size; written += block.size()) {
        for (std::size_t i = 0; i < block.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(block.data() + i, &state, 8);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

int run() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
    // std::string.
    std::string pattern = (fs::temp_directory_path() / "qor-bench-file-transfer-XXXXXX").string();
    if (!mkdtemp(pattern.data())) bench::fail("mkdtemp");
    scratch = pattern;
    // The folder is removed on every exit from run, including after an exception, with errors
    // ignored.
    struct cleanup {
        ~cleanup() {
            std::error_code ignored;
            fs::remove_all(scratch, ignored);
        }
    } removing;
    const fs::path source = scratch / "big.bin";
    write_source(source, file_bytes);

    // peer runs serve in the child; scratch is already set at this point, and the child's download
    // folder depends on it.
    bench::peer_process peer(&serve);
    bench::start_library();
    // run_paired_rounds takes the baseline measurement first and the plugin measurement second;
    // the lines below divide decimal megabytes by each side's seconds.
    const bench::paired_result result = bench::run_paired_rounds(
        rounds, [&] { return safe_channel_seconds(peer); },
        [&] { return file_transfer_seconds(peer, source); });
    peer.finish();
    std::printf("safe_channel_mb_per_s: %.1f\n", file_bytes / 1e6 / result.baseline_seconds);
    std::printf("file_transfer_vs_safe_channel_ratio: %.3f\n", result.ratio);
    std::printf("file_transfer_mb_per_s: %.1f\n", file_bytes / 1e6 / result.ours_seconds);
    std::fflush(stdout);
    return 0;
}

}  // namespace

// std::_Exit ends the process with run's status and does not run the destructors of static
// objects.
int main() { std::_Exit(bench::run_reporting_failure(&run)); }
