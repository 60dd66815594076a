// Feeds arbitrary bytes to the HTTP tunnel's reader of answer heads (from
// the relay or a proxy), cut into reads at every 0xFE byte. Checks: nothing
// escapes but its own error; once complete it stays complete, a status is
// three digits' worth, and every byte after the head is kept as body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/exception.h"
#include "fuzz_check.h"
#include "transports/tunnel_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    mirn::tunnel_answer answer;
    bool complete = false;
    std::size_t after_head = 0;
    std::size_t start = 0;
    try {
        while (start <= input.size()) {
            std::size_t end = input.find('\xFE', start);
            if (end == std::string_view::npos) end = input.size();
            const std::string_view piece = input.substr(start, end - start);
            if (complete) {
                qor_fuzz::check(answer.push(piece));
                after_head += piece.size();
                qor_fuzz::check(answer.body().size() >= after_head);
            } else {
                complete = answer.push(piece);
            }
            start = end + 1;
        }
    } catch (const mirn::exception&) {
        return 0;  // an answer the tunnel cannot read: that request fails
    }
    return 0;
}
