// Feeds arbitrary bytes to both HTTP head parsers. The first input byte picks
// request or response mode, the second where the bytes are split into two
// pushes. Checks: nothing but the parse errors escapes; two pushes give what
// one push gives; a parsed head serialises to a head that parses to the same
// headers; a parsed response head has a status detail of 0 to 99.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rpt/http_message.h"
#include "rpt/http_response_head.h"
#include "rpt/http_text.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct outcome {
    xstd::http message;
    std::string body;
    bool complete = false;
    bool failed = false;
};

outcome parse(bool request, std::string_view first, std::string_view second) {
    outcome result;
    result.message.set_request(request);
    try {
        result.complete = result.message.push(first, result.body);
        result.complete = result.message.push(second, result.body);
    } catch (const xstd::exception&) {
        result.failed = true;
    }
    return result;
}

void fuzz_message(bool request, std::string_view bytes, std::size_t split) {
    const outcome whole = parse(request, bytes, {});
    const outcome parts = parse(request, bytes.substr(0, split), bytes.substr(split));
    check(whole.failed == parts.failed && whole.complete == parts.complete);
    check(whole.message.state() == parts.message.state());
    if (whole.failed) return;
    check(whole.body == parts.body && whole.message.headers() == parts.message.headers());
    if (!whole.complete) return;

    // Serialising may add a carriage return and a blank per line.
    const std::string head = whole.message.serialize();
    if (head.size() > mirn::http_text::max_head_size) return;
    const outcome again = parse(request, head, {});
    check(again.complete && again.body.empty());
    check(again.message.headers() == whole.message.headers());
    check(again.message.version() == whole.message.version());
    check(again.message.method() == whole.message.method());
    check(again.message.uri() == whole.message.uri());
    check(again.message.status() == whole.message.status());
}

void fuzz_response_head(std::string_view bytes) {
    try {
        mirn::http_resp::complete(bytes);
    } catch (const mirn::http_invalid_e&) {
    }
    try {
        const mirn::http_resp response(bytes);
        check(response.status_detail() >= 0 && response.status_detail() < 100);
        check(response.rest().size() <= bytes.size());
    } catch (const mirn::http_invalid_e&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool request = (data[0] & 1) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t split = bytes.size() * data[1] / 255;
    fuzz_message(request, bytes, split);
    fuzz_response_head(bytes);
    return 0;
}
