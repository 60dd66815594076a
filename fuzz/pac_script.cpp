// Feeds arbitrary bytes to the PAC engine as a script, and the part after
// the first zero byte also as a FindProxyForURL answer. Checks: nothing
// escapes, every evaluation ends (the limits hold), a proxy read from an
// answer is one word.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "transports/pac_answer.h"
#include "transports/pac_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string script = input.substr(0, zero);
    const std::string answer = zero == std::string::npos ? input : input.substr(zero + 1);

    const mirn::pac_system system{[](const std::string& host) -> std::uint32_t {
                                      return host == "relay" ? 0x0A000001 : 0;
                                  },
                                  [] { return std::uint32_t(0x7F000001); }};
    const mirn::pac_result result = mirn::evaluate_pac(
        script, "http://relay/", "relay", system, {std::chrono::milliseconds(200), 2u << 20});
    qor_fuzz::check(result.ok || !result.error.empty());
    if (result.ok) (void)mirn::pac_answer_proxy(result.answer);

    const std::optional<std::string> proxy = mirn::pac_answer_proxy(answer);
    if (proxy) qor_fuzz::check(proxy->find_first_of(" \t\r\n;") == std::string::npos);
    return 0;
}
