// Feeds arbitrary text to the reader of a relay link's claim. Checks: a
// claim is refused with a reason or accepted, and an accepted claim written
// back reads back the same; the claim's own proof verifies at its time and
// a proof under another secret never does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "relay/relay_link_claim.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto claim = relay::parse_link_claim(text, why);
    if (!claim) {
        qor_fuzz::check(!why.empty());
        return 0;
    }
    const std::string written = relay::link_claim_text(*claim);
    const auto again = relay::parse_link_claim(written, why);
    qor_fuzz::check(again && again->session_id == claim->session_id &&
                    again->which == claim->which && again->peer == claim->peer &&
                    again->time_s == claim->time_s && again->nonce == claim->nonce);
    const std::string secret = "fuzz secret";
    const auto verified = relay::verified_link_claim(
        written, relay::link_proof(written, secret), secret, claim->time_s, why);
    qor_fuzz::check(verified.has_value());
    const auto forged = relay::verified_link_claim(
        written, relay::link_proof(written, "another secret"), secret, claim->time_s, why);
    qor_fuzz::check(!forged && !why.empty());
    return 0;
}
