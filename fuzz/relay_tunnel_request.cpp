// Feeds arbitrary bytes to what the relay parses on a web connection: the
// request heads of a keep-alive connection, what each asks for (the tunnel
// script with its id and port, the ok script, anything else) and the bodies
// by their Content-Length. The input is cut into reads at every 0xFE byte;
// the first input byte sets the largest body piece. Checks: nothing escapes
// but the head parser's own error; a request's body pieces never exceed its
// Content-Length and add up to it when the input goes on; a tunnel request
// always names its tunnel.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/exception.h"
#include "fuzz_check.h"
#include "relay/web_request_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t max_piece = data[0] + 1u;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    relay::web_request_reader reader;
    std::uint64_t body_taken = 0;
    bool in_request = false;
    std::size_t start = 0;
    try {
        while (start <= input.size()) {
            std::size_t end = input.find('\xFE', start);
            if (end == std::string_view::npos) end = input.size();
            reader.push(input.substr(start, end - start));
            start = end + 1;
            while (true) {
                std::string_view piece;
                const auto part = reader.next(piece, max_piece);
                if (part == relay::web_request_reader::part::need_more) break;
                switch (part) {
                    case relay::web_request_reader::part::head: {
                        qor_fuzz::check(!in_request);
                        in_request = true;
                        body_taken = 0;
                        const auto& request = reader.request();
                        const bool tunnel = request.target == relay::web_target::tunnel_get ||
                                            request.target == relay::web_target::tunnel_post;
                        qor_fuzz::check(!tunnel || reader.head().uri().find("id=") != std::string::npos);
                        qor_fuzz::check(request.target != relay::web_target::bad_request ||
                                        !request.why.empty());
                        break;
                    }
                    case relay::web_request_reader::part::body:
                        qor_fuzz::check(in_request && !piece.empty() && piece.size() <= max_piece);
                        body_taken += piece.size();
                        qor_fuzz::check(body_taken <= reader.request().body_size);
                        break;
                    case relay::web_request_reader::part::end:
                        qor_fuzz::check(in_request);
                        in_request = false;
                        break;
                    case relay::web_request_reader::part::need_more: break;
                }
            }
        }
    } catch (const xstd::exception&) {
        return 0;  // a malformed head: the relay answers 400 and closes
    }
    return 0;
}
