// Feeds arbitrary bytes as the head of a proxy's 407 answer to what proxy
// authentication reads from it: the challenges of its Proxy-Authenticate
// headers, the Digest check and answer, and NTLM's message 2 (Base64 after
// "NTLM"). Checks: nothing escapes but the parsers' own errors; scheme and
// parameter names come out in lower case.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/exception.h"
#include "fuzz_check.h"
#include "rpt/http_message.h"
#include "transports/http_auth.h"
#include "transports/ntlm.h"

namespace {

bool lower_case(const std::string& name) {
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    xstd::http answer;
    answer.set_request(false);
    std::string body;
    try {
        if (!answer.push("HTTP/1.1 407 Proxy Authentication Required\r\n" + input + "\r\n\r\n", body)) {
            return 0;
        }
    } catch (const xstd::exception&) {
        return 0;
    }
    try {
        const xnet::challenge_table table = xnet::get_http_auth(answer);
        for (const auto& [scheme, parameters] : table) {
            qor_fuzz::check(lower_case(scheme));
            for (const auto& [name, value] : parameters) qor_fuzz::check(lower_case(name));
        }
        const auto digest = table.find("digest");
        if (digest != table.end() && xnet::digest_supported(digest->second)) {
            xstd::http request = xstd::http::make_request("GET", "/cgi-bin/qor.cgi?id=1&port=1", 1, 1);
            xnet::set_digest_auth(request, digest->second, "user", "password", "0a4f113b");
            qor_fuzz::check(request.get("Proxy-Authorization").rfind("Digest ", 0) == 0);
        }
    } catch (const xstd::exception&) {
    }
    try {
        xstd::http request = xstd::http::make_request("GET", "/", 1, 1);
        xnet::set_ntlm_auth3(request, answer, "host", "domain", "user", "password");
        qor_fuzz::check(request.get("Proxy-Authorization").rfind("NTLM ", 0) == 0);
    } catch (const xstd::exception&) {
    }
    return 0;
}
