// Drives a downloader with a stream of steps read from the input. Each step
// starts with an operation byte: 0 delivers the next message (a length byte,
// then that many bytes), 1 starts a download (bits 2-3 name it "f0" to "f3",
// the next byte is the expected size), 2 cancels one, 3 breaks the
// sub-channel. Checks, against a model of the running downloads: only
// packet errors escape a delivery (the sub-channel then breaks); data arrives
// only for running downloads and never beyond the expected size; "complete"
// comes only with exactly the expected size; every download ends once.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/exception.h"
#include "core/object.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_transport.h"
#include "rpt/downloader.h"

namespace {

using qor_fuzz::check;

// Checks each sink call against the downloads the model knows to be running.
class checking_sink : public SRDownloaderSink {
public:
    struct download {
        std::uint64_t expected = 0;
        std::uint64_t received = 0;
    };

    void data(const std::string& file_name, const std::string& bytes) override {
        auto& d = running_download(file_name);
        d.received += bytes.size();
        check(d.received <= d.expected);
    }
    void error(const std::string& file_name, const std::string&) override {
        running_download(file_name);
        running.erase(file_name);
    }
    void cancelled(const std::string& file_name) override {
        running_download(file_name);
        running.erase(file_name);
    }
    void complete(const std::string& file_name) override {
        const auto& d = running_download(file_name);
        check(d.received == d.expected);
        running.erase(file_name);
    }

    std::map<std::string, download> running;

private:
    download& running_download(const std::string& file_name) {
        const auto it = running.find(file_name);
        check(it != running.end());
        return it->second;
    }
};

class step_reader {
public:
    explicit step_reader(std::string_view input) : input_(input) {}
    bool done() const { return input_.empty(); }
    std::uint8_t byte() {
        if (input_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(input_.front());
        input_.remove_prefix(1);
        return b;
    }
    std::string bytes(std::size_t n) {
        const std::string taken(input_.substr(0, n));
        input_.remove_prefix(taken.size());
        return taken;
    }

private:
    std::string_view input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mirn::object<qor_fuzz::memory_transport> channel(new qor_fuzz::memory_transport);
    mirn::object<checking_sink> sink(new checking_sink);
    mirn::object<SRDownloader> downloader(new SRDownloader(channel, sink));
    step_reader steps(std::string_view(reinterpret_cast<const char*>(data), size));

    while (!steps.done()) {
        const std::uint8_t operation = steps.byte();
        const std::string name = "f" + std::to_string((operation >> 2) & 3);
        switch (operation & 3) {
            case 0: {
                const std::string message = steps.bytes(steps.byte());
                try {
                    downloader->received(message);
                } catch (const mirn::exception&) {
                    // A malformed message breaks the whole connection.
                    downloader->broken();
                }
                break;
            }
            case 1: {
                const std::uint64_t expected = steps.byte();
                downloader->download(name, expected);
                sink->running[name] = {expected, 0};
                break;
            }
            case 2:
                downloader->cancel(name);
                break;
            default:
                downloader->broken();
                check(sink->running.empty());
                break;
        }
        check(downloader->running() == sink->running.size());
    }
    return 0;
}
