// Feeds arbitrary messages to rpcWrapper's receive path: the input is cut into
// messages at every 0xFF byte. Checks: nothing escapes; every answer the
// wrapper sends to an incoming call starts with "result "; a message without
// a line feed breaks the link; incoming calls run synchronously (manual
// queue) and everything is released at the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_transport.h"
#include "rpt/rpc_wrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    mirn::object<qor_fuzz::memory_transport> lower(new qor_fuzz::memory_transport);
    mirn::object<rpcWrapper> rpc(new rpcWrapper(lower, {}, event_queue::mode::manual));
    lower->set_sink(rpc);

    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\xFF', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string message(input.substr(start, end - start));
        const bool was_broken = rpc->is_broken();
        lower->deliver(message);
        rpc->handlers()->drain();
        if (lower->sends > 0) qor_fuzz::check(lower->last_sent.rfind("result ", 0) == 0);
        if (!was_broken && message.find('\n') == std::string::npos) {
            qor_fuzz::check(rpc->is_broken());
        }
        start = end + 1;
    }
    rpc->broken();
    rpc->handlers()->drain();
    return 0;
}
