// Feeds arbitrary bytes to what a relay connection parses: the opening, the
// multiplexer frames, the RPC length lines and messages with the control
// calls behind them, the session handshake, named messages and download
// requests. The input is cut into reads at every 0xFE byte. Checks: nothing
// escapes but the parser's own damage errors, after which the connection
// would be closed; every control call gets an answer that ends in a status.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/exception.h"
#include "core/packet.h"
#include "fuzz_check.h"
#include "relay/connection_log.h"
#include "relay/control_calls.h"
#include "relay/download_sender.h"
#include "relay/handshake_reader.h"
#include "relay/named_message_text.h"
#include "relay/peer_calls.h"
#include "relay/relay_context.h"
#include "relay/relay_input.h"
#include "rpt/rpc_message.h"

namespace {

// A folder that does not exist: downloads and the plugin list (call 29) find
// nothing, whatever the working directory holds.
constexpr const char* package_folder = "/nonexistent/qor-relay-fuzz";

class fuzz_events : public relay::input_events {
public:
    // The directory is in memory: every answer comes before the call returns,
    // and the tasks it leaves for the connection's strand run at once.
    explicit fuzz_events(relay::relay_context& context)
        : calls_(context, log_, [](std::function<void()> task) { task(); }) {}

    void opened(const xstd::http&) override {}
    void rpc_message(std::string_view message) override {
        const auto parsed = mirn::rpc_message::parse(message, "fuzz");
        if (parsed.is_answer) {
            relay::answer_text(parsed.body);  // how an answer to the relay's call is logged
            return;
        }
        bool answered = false;
        calls_.answer(mirn::packet(parsed.body), [&](std::string body) {
            mirn::packet answer(std::move(body));
            const int status = mirn::pop<int>(answer);
            qor_fuzz::check(status >= 1 && status <= 3);
            answered = true;
        });
        qor_fuzz::check(answered);
    }
    void stream_bytes(std::string_view bytes) override {
        std::string rest;
        if (handshake_.push(bytes, rest)) handshake_.reset();
    }
    void named_message(std::string_view packet) override {
        qor_fuzz::check(!relay::named_message_text(packet).empty());
    }
    void download_message(std::string_view packet) override {
        downloads_.take(packet);
        while (downloads_.next()) {
        }
    }

private:
    relay::connection_log log_{"fuzz"};
    relay::control_calls calls_;
    relay::handshake_reader handshake_;
    relay::download_sender downloads_{package_folder};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    relay::relay_config config;
    config.package_folder = package_folder;
    relay::relay_context context{std::move(config)};
    fuzz_events events(context);
    relay::relay_input parser(events);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\xFE', start);
        if (end == std::string_view::npos) end = input.size();
        try {
            parser.push(input.substr(start, end - start));
        } catch (const mirn::exception&) {
            return 0;  // damage: the relay closes the connection here
        }
        start = end + 1;
    }
    return 0;
}
