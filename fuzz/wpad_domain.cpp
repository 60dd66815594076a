// Feeds arbitrary bytes as the resolver's file, and the part after the
// first zero byte as the host name, to the WPAD domain lookup. Checks:
// nothing escapes, the domain is a plain lower-case name, and every
// candidate address is a wpad host under it, at most the limit of them.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "transports/wpad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string resolv_conf = input.substr(0, zero);
    const std::string host_name = zero == std::string::npos ? std::string() : input.substr(zero + 1);

    const std::string domain = mirn::wpad_domain(
        [](const std::string&) -> std::optional<std::string> { return std::nullopt; }, resolv_conf,
        host_name);
    for (const char c : domain) {
        const auto byte = static_cast<unsigned char>(c);
        qor_fuzz::check(std::islower(byte) || std::isdigit(byte) || c == '-' || c == '.' || c == '_');
    }
    const auto urls = mirn::wpad_candidate_urls(domain);
    qor_fuzz::check(urls.size() <= mirn::wpad_most_candidates);
    qor_fuzz::check(domain.empty() == urls.empty());
    for (const std::string& url : urls) {
        qor_fuzz::check(url.rfind("http://wpad.", 0) == 0);
        qor_fuzz::check(url.size() >= 9 && url.compare(url.size() - 9, 9, "/wpad.dat") == 0);
    }
    return 0;
}
